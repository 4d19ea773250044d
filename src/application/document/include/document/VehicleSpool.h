#pragma once
// The spool folder beside the vehicle database, and a second one in the user's state folder for when
// that cannot be written: one file for each vehicle that is not yet stored completely, named by the
// program that owns it and the vehicle's place in its line, written atomically so that a file is
// either whole or not there. A program writes and removes only its own files; those of a program that
// has ended are claimed by renaming them, so that each is taken by one program only.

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

    // Not kept in the file: the file the vehicle is kept in (empty while it could not be written), and
    // whether Store_Vehicle may have added its row (always so for a vehicle read from a file).
    std::string file;
    bool mayBeStored = false;
};

// "<database path without its extension>.spool"
std::string SpoolFolderOf(const std::string& databasePath);
// The spool used when the one beside the database cannot be written, outside the database's folder:
// "$XDG_STATE_HOME/varnolux/spool/<database name>-<hash of its absolute path>" (the state folder
// defaults to ~/.local/state), so that two databases never share one.
std::string SecondSpoolFolderOf(const std::string& databasePath);

// The spool folder is made with this mode less what the umask takes away. Its files get the vehicle
// database file's own mode, as the database's "-lost-" copies do, so that they are never open to more
// users than the database; while there is no database file, afx::kGroupReadableFileMode less the umask.
inline constexpr unsigned kSpoolFolderMode = 0750;
// Makes the spool folder (and what is missing above it); false with the reason in error.
bool MakeSpoolFolder(const std::string& folder, std::string& error);
// Writes one file of the spool folder atomically; false with the reason in error.
bool WriteSpoolFile(const std::string& path, const std::string& text, std::string& error);

// A file of the spool folder that is no whole vehicle file, as a start names it.
struct RefusedSpoolFile {
    std::string said; // the file, why, and where it is kept aside
    int32_t cid = 0;  // the vehicle its text still names as not stored; 0 when none
};

class VehicleSpool {
public:
    explicit VehicleSpool(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Folder() const { return folder_; }

    // Writes a new file of this program for a vehicle that has none, in the folder, named by its
    // sequence, and sets its file. False with the reason in error when the folder or the file cannot be
    // written.
    bool Write(SpooledVehicle& vehicle, std::string& error) const;
    // Rewrites the vehicle's own file atomically; false with the reason in error when it cannot.
    static bool Rewrite(const SpooledVehicle& vehicle, std::string& error);
    // Removes the vehicle's file; false when it is still there.
    static bool Remove(const SpooledVehicle& vehicle);
    // The vehicles of the folder that no running program owns, in line order: this program's own, and
    // those of ended programs, claimed by renaming each to a name of this program with a sequence from
    // nextSequence (which goes on past every sequence used). A file another program claims first is
    // left to it; one of a folder that cannot be written is taken where it lies. Each file is read
    // without waiting on a FIFO and without reading more than a whole file can hold. A file that is not
    // a whole vehicle file (a FIFO, a folder, one too large, one that cannot be opened or read, a damaged
    // one) is set aside under its name with ".damaged", so that it is named once; in a folder that
    // cannot be written it stays where it lies and each start names it again. Each is named in refused
    // with its reason, and with the CID a damaged file still names as not stored.
    std::vector<SpooledVehicle> Load(std::vector<RefusedSpoolFile>& refused, uint64_t& nextSequence) const;
    // The CIDs of every whole vehicle file of the folder, whoever owns it, and those that damaged files
    // still name (a start names them when it sets the file aside).
    std::vector<int32_t> Cids() const;

private:
    std::string folder_;
};

// Text form of a spool file; Parse is false for anything that is not a whole file of this form.
std::string FormatSpooledVehicle(const SpooledVehicle& vehicle);
bool ParseSpooledVehicle(const std::string& text, SpooledVehicle& vehicle);

} // namespace document
