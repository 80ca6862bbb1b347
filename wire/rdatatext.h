#pragma once

#include <string>

struct Message;
struct Record;

// The data of a resource record in its presentation format, as the full presentation shows
// it in the last column of a record line: the fields of its type's layout, separated by
// single spaces, each in the form its RFC gives (names as appendPresentedName writes them,
// character-strings quoted, hex in upper case and base64 cut into chunks of 56 characters
// joined by a space). A type without a layout, or data that did not fit its layout, is
// shown in the generic form of RFC 3597 section 5: "\# ", its length and its bytes in hex
// ("\# 0" for no data).
void appendRecordData(std::string& out, const Message& message, const Record& record);
