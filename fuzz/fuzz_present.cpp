// Takes any bytes as the reply to a question and writes its full, short and JSON
// presentations. The input is a reply seed as fuzz_reply reads it: its first byte chooses
// the question's ID (low bit clear: the reply's own; set: another one) and, with its second
// bit, the transport (clear: a datagram in a query's 512-byte heap buffer whose bytes past
// the reply hold compression pointers, so that any read beyond it is caught or misleads;
// set: a reply over TCP, exactly its bytes). Aborts unless the block and the short lines are
// printable ASCII between tabs, each line ended, and the JSON line is valid JSON and valid
// UTF-8 (read back by the tests' strict reader), one line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dns/answertext.h"
#include "tests/dns/jsonreader.h"
#include "wire/decode.h"

namespace {

void checkPrintable(const std::string& text)
{
    for (const char c : text) {
        if ((c < 0x20 || c >= 0x7f) && c != '\t' && c != '\n') {
            std::abort();
        }
    }
    if (!text.empty() && !text.ends_with('\n')) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t choice = size > 0 ? data[0] : 0;
    const uint8_t* reply = size > 0 ? data + 1 : nullptr;
    const bool stream = (choice & 2) != 0;
    const size_t limit = stream ? MaxStreamMessage : DatagramSize;
    const auto received = uint16_t(std::min(size > 0 ? size - 1 : 0, limit));

    QueryAnswer answer;
    answer.replied = true;
    answer.server.transport = stream ? Transport::Tcp : Transport::Udp;
    answer.reply.resize(stream ? received : DatagramSize);
    for (size_t i = received; i < answer.reply.size(); ++i) {
        answer.reply[i] = i % 2 == 0 ? 0xc0 : 0x0c; // compression pointers to offset 12
    }
    if (received > 0) {
        std::memcpy(answer.reply.data(), reply, received); // an empty input may come with null
    }
    const std::vector<uint8_t>& bytes = answer.reply;
    const uint16_t own = bytes.size() >= 2 ? uint16_t(bytes[0] << 8 | bytes[1]) : 0;
    answer.identifier = (choice & 1) == 0 ? own : uint16_t(own + 1 + (choice >> 2));
    answer.message = decodeMessage(answer.reply.data(), received,
                                   stream ? streamLimits(received) : DatagramLimits);

    std::string text;
    appendFullPresentation(text, answer, {}, "\n");
    checkPrintable(text);
    text.clear();
    appendShortPresentation(text, answer, "\n");
    checkPrintable(text);
    text.clear();
    const std::string_view asked(reinterpret_cast<const char*>(reply), received);
    appendJsonPresentation(text, {asked, 1, 1}, answer);
    if (std::count(text.begin(), text.end(), '\n') != 1 || !text.ends_with('\n') ||
        !readJson(text).has_value()) {
        std::abort();
    }
    return 0;
}
