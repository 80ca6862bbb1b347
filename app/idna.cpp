#include "app/idna.h"

#include <algorithm>

#include <idn2.h>

namespace {

bool isNonAscii(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// libidn2's reason for `code`, in the words of the line that refuses the name.
std::string reasonOf(int code)
{
    switch (code) {
    case IDN2_ENCODING_ERROR:
        return "it is not valid UTF-8";
    case IDN2_PUNYCODE_BIG_OUTPUT: // the A-label would not fit the 63 bytes of a label
    case IDN2_TOO_BIG_LABEL:
        return "a label would be longer than 63 characters";
    default:
        return idn2_strerror(code);
    }
}

// The A-label of one label outside ASCII, appended to `out`; false with the fault set when
// it has none.
bool appendALabel(std::string& out, std::string_view label, std::string& fault)
{
    const std::string text(label); // libidn2 takes a zero-terminated text
    char* converted = nullptr;
    const int code =
        idn2_to_ascii_8z(text.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    if (code == IDN2_OK) {
        out += converted;
    } else {
        fault = "it cannot be converted to A-labels: " + reasonOf(code);
    }
    idn2_free(converted);
    return code == IDN2_OK;
}

} // namespace

bool hasNonAscii(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), isNonAscii);
}

IdnaName toALabels(std::string_view name)
{
    IdnaName result;
    std::size_t start = 0;
    while (start <= name.size()) {
        // The label's end: the next dot that no backslash escapes, or the name's end.
        std::size_t end = start;
        bool escaped = false;
        while (end < name.size() && name[end] != '.') {
            escaped = escaped || name[end] == '\\';
            end += name[end] == '\\' && end + 1 < name.size() ? 2 : 1;
        }
        const std::string_view label = name.substr(start, end - start);
        if (!hasNonAscii(label)) {
            result.ascii += label;
        } else if (escaped) {
            result.fault =
                "it cannot be converted to A-labels: a label outside ASCII holds a backslash";
        } else if (appendALabel(result.ascii, label, result.fault)) {
            result.converted = true;
        }
        if (!result.fault.empty()) {
            result.ascii.clear();
            return result;
        }
        if (end < name.size()) {
            result.ascii += '.';
        }
        start = end + 1;
    }
    return result;
}
