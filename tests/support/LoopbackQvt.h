// Points a document's inspection system at a qvt-sim on 127.0.0.1: the address in the settings, the port
// (and, when given, the socket and reply time-outs) in QvtLink's configuration.
#pragma once

#include "afx/ProfileSettings.h"
#include "qvtlink/QvtLink.h"

#include <cstdint>
#include <utility>

namespace test_support {

// False when QvtLink refuses the configuration.
inline bool UseLoopbackQvt(afx::ProfileSettings& settings, uint16_t port, int32_t timeoutMs = 0) {
    for (auto [entry, octet] :
         {std::pair{"QVT_IP_1", 127}, {"QVT_IP_2", 0}, {"QVT_IP_3", 0}, {"QVT_IP_4", 1}})
        settings.WriteProfileInt(afx::kProfileSection, entry, octet);
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.port = port;
    if (timeoutMs > 0) {
        config.ioTimeoutMs = timeoutMs;
        config.replyTimeoutMs = timeoutMs;
    }
    return QvtLinkSetConfig(&config) == 0;
}

} // namespace test_support
