// Making a new, empty vehicle database file.
#pragma once

#include <string>

namespace kortabase {

// The SQL that creates the tables and indexes of a vehicle database.
extern const char* const kSchemaSql;

// File name of the vehicle database when no other is configured.
inline constexpr const char* kDefaultDatabaseName = "DefectiveVehicles.sqlite";

// Creates the file, readable by its owner and group only (rw-r-----, less the umask), and its tables. Refuses
// a path that already exists; throws std::runtime_error with the reason, and leaves no file behind on
// failure.
void CreateDatabaseFile(const std::string& path);

} // namespace kortabase
