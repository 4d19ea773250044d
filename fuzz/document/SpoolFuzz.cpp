// Reads arbitrary bytes as what the program finds in a spool folder at start. Byte 0 picks: 0 the rest is a
// waiting-vehicle file, parsed; what is taken is written and parsed again, and must come back the same.
// 1 the first line of the rest names a file of a spool folder and the rest is the file: the folder is
// loaded as at start (owner tags in the names, claims of ended programs' files), and every file is taken
// whole or refused by name.

#include "document/VehicleSpool.h"

#include "FuzzFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void RoundTrip(const std::string& text) {
    document::SpooledVehicle vehicle;
    if (!document::ParseSpooledVehicle(text, vehicle))
        return;
    const std::string written = document::FormatSpooledVehicle(vehicle);
    document::SpooledVehicle again;
    if (!document::ParseSpooledVehicle(written, again) || document::FormatSpooledVehicle(again) != written)
        std::abort();
}

void LoadFolder(const std::string& input) {
    const size_t end = input.find('\n');
    if (end == std::string::npos)
        return;
    const std::string name = input.substr(0, end);
    if (name.empty() || name.size() > 200 || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return;
    const std::string text = input.substr(end + 1);
    const fuzzing::TemporaryFolder folder;
    folder.Write(name.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    document::SpooledVehicle parsed;
    const bool whole = document::ParseSpooledVehicle(text, parsed);
    std::vector<document::RefusedSpoolFile> refused;
    uint64_t next = 1;
    const std::vector<document::SpooledVehicle> loaded =
        document::VehicleSpool(folder.Path()).Load(refused, next);
    const bool vehicleFile = std::filesystem::path(name).extension() == ".vehicle";
    // A vehicle file is taken when whole (owned by no running program), else named; nothing else is read.
    if (!vehicleFile
            ? !loaded.empty() || !refused.empty()
            : loaded.size() + refused.size() > 1 ||
                  (whole && !loaded.empty() && loaded[0].cid != parsed.cid) || (!whole && !loaded.empty()))
        std::abort();
    for (const document::SpooledVehicle& v : loaded)
        if (!std::filesystem::exists(v.file) || v.sequence >= next)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        RoundTrip(rest);
    else
        LoadFolder(rest);
    return 0;
}
