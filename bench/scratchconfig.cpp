#include "bench/scratchconfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

ScratchConfig::ScratchConfig(const std::string& settingsText)
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "dromble-bench-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        return;
    }
    m_folder = buffer.data();
    std::ofstream file(std::filesystem::path(m_folder) / "Dromble.ini", std::ios::binary);
    file << settingsText;
    m_valid = file.good() && ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1) == 0;
}

ScratchConfig::~ScratchConfig()
{
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}
