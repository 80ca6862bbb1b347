#pragma once

#include <string>

// A settings folder of the run's own, so that a benchmark never reads or replaces the
// user's Dromble.ini: a new folder under the temporary folder, made XDG_CONFIG_HOME,
// holding a Dromble.ini with `settingsText`. The folder and what the dialog wrote there
// go when it does.
class ScratchConfig {
public:
    explicit ScratchConfig(const std::string& settingsText);
    ~ScratchConfig();
    ScratchConfig(const ScratchConfig&) = delete;
    ScratchConfig& operator=(const ScratchConfig&) = delete;

    // False when the folder or the file could not be made.
    bool valid() const { return m_valid; }
    // The folder, for other files of the run that go with it.
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    bool m_valid = false;
};
