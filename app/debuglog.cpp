#include "app/debuglog.h"

#include "core/settings.h"

#include <cstdio>
#include <cstring>

void writeLog(const char* text)
{
    if (settings.FileDebug == 0) {
        return;
    }
    std::FILE* log = std::fopen("DROMBLE.LOG", "ab");
    if (log == nullptr) {
        return;
    }
    std::fwrite(text, 1, std::strlen(text), log);
    std::fputc('\n', log);
    std::fflush(log);
    std::fclose(log);
}
