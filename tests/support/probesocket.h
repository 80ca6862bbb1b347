#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "net/sockets.h"

// A socket whose complete() only records what arrives, so that what the socket layer
// delivers is seen alone.
class ProbeSocket final : public SocketBase {
public:
    ProbeSocket() : SocketBase(1) {}
    ~ProbeSocket() override { release(); }
    void complete(int16_t error, uint16_t event) override { arrived.push_back({error, event}); }
    std::vector<std::pair<int16_t, uint16_t>> arrived;
};
