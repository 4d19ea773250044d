#include "plc/data_address.h"

#include <cstdio>

namespace plc {

namespace {
std::optional<uint16_t> Number(std::string_view s) {
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > 0xFFFF)
        return std::nullopt;
    return uint16_t(v);
}
} // namespace

std::optional<DataAddress> ParseDataAddress(std::string_view text) {
    if (text.size() < 4 || (text[0] != 'N' && text[0] != 'n'))
        return std::nullopt;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto file = Number(text.substr(1, colon - 1));
    const auto element = Number(text.substr(colon + 1));
    if (!file || !element)
        return std::nullopt;
    return DataAddress{*file, *element, 0};
}

std::string FormatDataAddress(const DataAddress& address) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "N%u:%02u", unsigned(address.file), unsigned(address.element));
    return buf;
}

} // namespace plc
