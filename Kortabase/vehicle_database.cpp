#include "kortabase/vehicle_database.h"

#include "database_errors.h"

#include "kortabase/new_database.h"

namespace kortabase {

VehicleDatabase::VehicleDatabase(Clock clock) : clock_(std::move(clock)) {
    // Buffering the defects of an ordinary vehicle allocates nothing.
    pending_.reserve(kDefectSlots);
    pendingGeneration_.reserve(kDefectSlots);
}

int32_t VehicleDatabase::OpenDatabase(const std::string& path, std::string& errorDescription) {
    if (isOpen_)
        return 0;
    try {
        cnn_.SetMode(ado::Connection::kModeShareDenyNone);
        cnn_.Open(path);
        // A database deleted under the open object is made again, with its tables, at the next call.
        cnn_.SetFileMaker([](const std::string& file) { CreateDatabaseFile(file); });
        isOpen_ = true;
        pending_.clear();
        pendingGeneration_.clear();
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::CloseDatabase(std::string&) {
    return 0;
}

} // namespace kortabase
