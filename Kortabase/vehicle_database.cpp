#include "kortabase/vehicle_database.h"

#include "database_errors.h"

namespace kortabase {

VehicleDatabase::VehicleDatabase(Clock clock) : clock_(std::move(clock)) {
    // Buffering the defects of an ordinary vehicle allocates nothing.
    pending_.reserve(kDefectSlots);
}

int32_t VehicleDatabase::OpenDatabase(const std::string& path, std::string& errorDescription) {
    if (isOpen_)
        return 0;
    try {
        cnn_.SetMode(ado::Connection::kModeShareDenyNone);
        cnn_.Open(path);
        isOpen_ = true;
        pending_.clear();
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::CloseDatabase(std::string&) {
    return 0;
}

} // namespace kortabase
