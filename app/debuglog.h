#pragma once

// The debug log: while settings.FileDebug is non-zero, appends `text` unchanged and a
// line end to DROMBLE.LOG in the current directory, creating the file when missing. The
// file is opened and closed again for every line; a line that cannot be written is lost
// without a report.
void writeLog(const char* text);
// True while writeLog writes (settings.FileDebug is non-zero); a line for the log alone
// need not be made otherwise.
bool logWrites();
