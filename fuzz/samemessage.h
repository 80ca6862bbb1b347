#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "wire/classiclines.h"
#include "wire/codec.h"
#include "wire/decode.h"
#include "wire/encode.h"

// The most bytes encodeMessage can write for a message decoded whole: every name written
// without compression (its text and two bytes: a length byte for each label in place of
// its dot, and the root byte), the data of every record its RDLENGTH (a field that is not
// a name lies within it) and the names of its fields, and one root byte at the end.
inline size_t longestEncoding(const Message& message)
{
    const auto nameSize = [](const NameText& name) { return std::strlen(name.text) + 2; };
    size_t size = HeaderSize + 1;
    for (const Record& record : message.records) {
        size += nameSize(record.owner) + 4; // TYPE, CLASS
        if (record.section == Section::Question) {
            continue;
        }
        size += 6 + record.dataLength; // TTL, RDLENGTH
        for (uint8_t i = 0; i < record.fieldCount; ++i) {
            if (record.fields[i].kind == FieldKind::Name) {
                size += nameSize(record.names[record.fields[i].name]);
            }
        }
    }
    return size;
}

// The round trip of a decoded message: one that decoded whole (no failure, no record with
// a data fault) is written again with encodeMessage, and those bytes, decoded with the same
// rules within the limits of a reply over TCP (the open rules: of the bytes written), must
// give a message for which sameMessage holds and, with the classic rules, whose classic
// lines are the same. (The full presentation may differ: a name is written from its text,
// in which a dot inside a label reads as one between labels.) A message that did not decode
// whole is not looked at. Aborts when the round trip fails, or when a message is not written
// that would fit the reach of a compression pointer even with no name compressed.
inline void checkRoundTrip(const Message& message, DecodeRules rules = DecodeRules::Classic)
{
    // A name whose text was cut (open rules) cannot be written again from its text.
    const auto wholeRecord = [](const Record& record) {
        return record.fault == DataFault::None && !record.owner.cut &&
               std::none_of(std::begin(record.names), std::end(record.names),
                            [](const NameText& name) { return name.cut; });
    };
    const bool whole = message.failure.kind == FailureKind::None &&
                       std::all_of(message.records.begin(), message.records.end(), wholeRecord);
    if (!whole) {
        return;
    }
    const std::vector<uint8_t> encoded = encodeMessage(message);
    if (encoded.size() > MaxStreamMessage) {
        std::abort();
    }
    if (encoded.empty()) {
        // A message may be refused only when written whole it would reach beyond a
        // pointer's 14 bits: below them, every name and the root byte can be pointed to.
        if (longestEncoding(message) < PointerRange) {
            std::abort();
        }
        return;
    }
    // A heap buffer of exactly the bytes written, so that any read beyond them is caught.
    const auto length = uint16_t(encoded.size());
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
    std::memcpy(bytes.get(), encoded.data(), length);
    const MessageLimits limits =
        rules == DecodeRules::Open ? openLimits(length) : streamLimits(length);
    const Message again = decodeMessage(bytes.get(), length, limits, rules);
    if (!sameMessage(message, again)) {
        std::abort();
    }
    if (rules == DecodeRules::Open) {
        return;
    }
    // What the user sees of the two is the same too: the lines, the code and the names
    // offered to the name-server history.
    const ClassicLines shown = classicLines(message, message.header.id);
    const ClassicLines shownAgain = classicLines(again, message.header.id);
    if (shown.lines != shownAgain.lines || shown.code != shownAgain.code ||
        shown.nameServers != shownAgain.nameServers) {
        std::abort();
    }
}
