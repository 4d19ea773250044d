#pragma once
// The spool folder beside the vehicle database: one file for each vehicle that is not yet stored
// completely, named by its place in the line, written atomically so that a file is either whole or
// not there.

#include <cstdint>
#include <string>
#include <vector>

namespace document {

// What Store_Defect takes of one defect.
struct SpooledDefect {
    int32_t repairType = 0;
    double area = 0.0;
    int32_t zone = 0;
    double x = 0, y = 0, z = 0;
    double i = 0, j = 0, k = 0;
    double mx = 0, my = 0, mz = 0;
};

struct SpooledVehicle {
    uint64_t sequence = 0; // order of the line
    int32_t cid = 0;
    int32_t color = 0;
    int32_t style = 0;
    int32_t repairable = 0;
    int32_t notRepairable = 0;
    int32_t archivePosition = -1;
    // The row that Store_Vehicle gave it, 0 before; written to the file as soon as it is known.
    int32_t vehicleId = 0;
    std::vector<SpooledDefect> defects;

    // Not kept in the file: the file the vehicle is kept in (empty while it could not be written),
    // whether Store_Vehicle may have added its row (always so for a vehicle read from a file), and
    // its mark as served by the PLC, cleared once the file is written or the vehicle stored.
    std::string file;
    bool mayBeStored = false;
    uint64_t servedMark = 0;
};

// "<database path without its extension>.spool"
std::string SpoolFolderOf(const std::string& databasePath);

// The spool folder is made with this mode and its files with afx::kGroupReadableFileMode, each less
// what the umask takes away, as the database beside them.
inline constexpr unsigned kSpoolFolderMode = 0750;
// Makes the spool folder (and what is missing above it); false with the reason in error.
bool MakeSpoolFolder(const std::string& folder, std::string& error);
// Writes one file of the spool folder atomically; false with the reason in error.
bool WriteSpoolFile(const std::string& path, const std::string& text, std::string& error);

class VehicleSpool {
public:
    explicit VehicleSpool(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Folder() const { return folder_; }

    // Writes (or rewrites) the vehicle's file atomically and sets its file; false with the reason in
    // error when the folder or the file cannot be written.
    bool Write(SpooledVehicle& vehicle, std::string& error) const;
    // Removes the vehicle's file; false when it is still there.
    static bool Remove(const SpooledVehicle& vehicle);
    // Every vehicle of the folder in line order. Files that cannot be read are left where they are
    // and named in refused, each with its reason.
    std::vector<SpooledVehicle> Load(std::vector<std::string>& refused) const;

private:
    std::string folder_;
};

// Text form of a spool file; Parse is false for anything that is not a whole file of this form.
std::string FormatSpooledVehicle(const SpooledVehicle& vehicle);
bool ParseSpooledVehicle(const std::string& text, SpooledVehicle& vehicle);

} // namespace document
