#include "plc/settings.h"

#include <cstdlib>
#include <string>

namespace plc {

namespace {
bool ReadNumber(const char* name, long lo, long hi, long* value) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}
} // namespace

ConnectionSettings ConnectionSettings::FromEnvironment() {
    ConnectionSettings s;
    long v = 0;
    if (ReadNumber("VARNOLUX_PLC_PORT", 1, 65535, &v))
        s.port = uint16_t(v);
    if (ReadNumber("VARNOLUX_PLC_TIMEOUT_MS", 1, 3600000, &v))
        s.timeout = std::chrono::milliseconds(v);
    return s;
}

} // namespace plc
