/*
 * Appends lines to a log file, testing the settings flag afresh on each call.
 */
#include "app/debuglog.h"

#include "core/settings.h"

#include <cstdio>
#include <cstring>

bool logWrites()
{
    return settings.FileDebug != 0;
}

void writeLog(const char* text)
{
    if (!logWrites()) {
        return;
    }
    std::FILE* log = std::fopen("DROMBLE.LOG", "ab");
    if (log == nullptr) {
        return;
    }
    // `text` must not be null, as strlen reads it unchecked.
    std::fwrite(text, 1, std::strlen(text), log);
    std::fputc('\n', log);
    std::fflush(log);
    std::fclose(log);
}
