// Where and how long the data-table control talks to the PLC: the PLC's port (VARNOLUX_PLC_PORT, default
// 44818) and the time limit of one transfer (VARNOLUX_PLC_TIMEOUT_MS, default 5000).
#pragma once

#include <chrono>
#include <cstdint>

namespace plc {

struct ConnectionSettings {
    uint16_t port = 44818;
    std::chrono::milliseconds timeout{5000};

    static ConnectionSettings FromEnvironment();
};

} // namespace plc
