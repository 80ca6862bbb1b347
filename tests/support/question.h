#pragma once

#include <cstdint>
#include <string>

#include "tests/support/bytes.h"

// What a question datagram asks: its name, read label by label from offset 12 as the
// bytes stand (a question holds no pointers), and its QTYPE.
std::string askedName(const Bytes& question);
uint16_t askedType(const Bytes& question);
