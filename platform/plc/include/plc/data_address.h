// Data-table addresses of integer files: "N<file>:<element>", e.g. "N103:00".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plc {

constexpr uint8_t kIntegerFileType = 0x89;

struct DataAddress {
    uint16_t file = 0;
    uint16_t element = 0;
    uint16_t subElement = 0;

    friend bool operator==(const DataAddress&, const DataAddress&) = default;
};

// nullopt for anything but an integer-file word address with numbers up to 65535.
std::optional<DataAddress> ParseDataAddress(std::string_view text);
// "N103:24" (elements written with at least two digits).
std::string FormatDataAddress(const DataAddress& address);

} // namespace plc
