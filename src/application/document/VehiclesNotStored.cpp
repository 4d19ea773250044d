#include "document/VehiclesNotStored.h"

#include <cstdio>

namespace document {

namespace {

int named = 0;

} // namespace

void NameVehicleNotStored(const CString& line, const LogLine& log, AlsoSaid also) {
    // Counted before the log, which may run nested work.
    ++named;
    if (also == AlsoSaid::OnStandardError) {
        std::fprintf(stderr, "varnolux: %s\n", line.GetString());
        std::fflush(stderr);
    }
    if (log)
        log(line);
}

int VehiclesNamedNotStored() {
    return named;
}

} // namespace document
