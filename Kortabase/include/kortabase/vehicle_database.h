// The vehicle database: stores vehicles and their defects, answers look-ups, navigation and the counts
// of one day, and deletes a vehicle with its defects. The WorkingDB component is a thin wrapper on it.
//
// Database methods return 0 when every step succeeded, else the number of the error at which they
// stopped, with its text written to errorDescription (which is left untouched on success).
#pragma once

#include "kortabase/local_time.h"

#include "ado/connection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ado {
class Recordset;
}

namespace kortabase {

// Defects buffered for a vehicle whose row is missing (its store failed, or it was deleted) are not
// written; the commit reports them with this number.
inline constexpr int32_t kErrNoSuchVehicle = static_cast<int32_t>(0x80040201u);

struct VehicleData {
    int32_t cid = 0;
    int32_t processState = 0;
    int32_t color = 0;
    int32_t numRepairable = 0;
    int32_t numNonRepairable = 0;
    int32_t finishType = 0;
    int32_t options = 0;
    int32_t style = 0;
    int32_t booth = 0;
    bool isReRun = false;
    int32_t archivePosition = 0;
};

struct DefectData {
    int32_t vehicleId = 0;
    int32_t repairType = 0;
    double repairArea = 0;
    int32_t zone = 0;
    double x = 0, y = 0, z = 0;
    double i = 0, j = 0, k = 0;
    double mx = 0, my = 0, mz = 0;
};

// One defect of a vehicle loaded for display.
struct DefectSlot {
    double x = 0, y = 0, z = 0;
    double i = 0, j = 0, k = 0;
    double mx = 0, my = 0, mz = 0;
    int32_t repairType = 0;
};

// What the vehicle look-ups return besides the key.
struct VehicleSummary {
    int32_t style = 0;
    int32_t color = 0;
    int32_t archivePosition = 0;
};

class VehicleDatabase {
public:
    // Display slots 0..500 are always there; a load of more defects adds slots for every one of them.
    static constexpr int kDefectSlots = 501;
    static constexpr int kShifts = 3, kStyles = 21, kZones = 51;

    explicit VehicleDatabase(Clock clock = LocalNow);

    // Opens the database file once; later calls return 0 and keep the first database.
    int32_t OpenDatabase(const std::string& path, std::string& errorDescription);
    // Keeps the connection; the database closes with the object.
    int32_t CloseDatabase(std::string& errorDescription);
    bool IsOpen() const { return isOpen_; }

    // Adds the vehicle's row in a transaction of its own and returns its new key in vehicleId.
    int32_t StoreVehicle(const VehicleData& vehicle, int32_t& vehicleId, std::string& errorDescription);
    // Buffers one defect; touches no database.
    void StoreDefect(const DefectData& defect);
    // Writes every buffered defect in one transaction and empties the buffer; on failure nothing is
    // written and the buffer is kept for the next commit.
    int32_t CommitDefects(std::string& errorDescription);
    size_t PendingDefectCount() const { return pending_.size(); }

    int32_t GetVehicleCID(std::string& errorDescription, int32_t anID, int32_t& theCID, VehicleSummary& out);
    int32_t GetVehicleID(std::string& errorDescription, int32_t aCID, int32_t& theID, VehicleSummary& out);
    // Load every defect of the vehicle(s) into slots 0.. in defect order; slots past the load keep what
    // they held.
    int32_t GetVehicleDefectsCID(std::string& errorDescription, int32_t theCID, int32_t& numDefects);
    int32_t GetVehicleDefectsID(std::string& errorDescription, int32_t theID, int32_t& numDefects);
    // Slot defectNumber: 0 to 500, or any row of the last load; others are out of range.
    int32_t GetVehicleDefectData(std::string& errorDescription, int32_t defectNumber, DefectSlot& out) const;
    int32_t GetNextID(std::string& errorDescription, int32_t theID, int32_t& theNextID);
    int32_t GetPreviousID(std::string& errorDescription, int32_t theID, int32_t& thePreviousID);
    // Deletes the vehicle's defects and then its row, both in one transaction.
    int32_t DeleteVehicleID(std::string& errorDescription, int32_t theID);

    int32_t GetNumDefectsPerZone(std::string& errorDescription, int32_t style, int32_t day, int32_t month,
                                 int32_t year, int32_t zone, int32_t& repairable, int32_t& notRepairable);
    int32_t GetNumVehicles(std::string& errorDescription, int32_t style, int32_t day, int32_t month,
                           int32_t year, int32_t& numVehicles);
    // Count tables of one day: repairable defects per (shift, style, zone), vehicles per (shift, style).
    int32_t GetCountsFromDatabase1(std::string& errorDescription, int32_t day, int32_t month, int32_t year);
    int32_t GetCountsFromDatabase3(std::string& errorDescription, int32_t day, int32_t month, int32_t year);
    // Cell reads; an index outside the table throws ado::Error (subscript out of range).
    int32_t GetCount1(int32_t shift, int32_t style, int32_t zone) const;
    int32_t GetCount3(int32_t shift, int32_t style) const;

    // Writes the picture of the record set's current row to TempPic.jpg in the picture folder when
    // the row names no image path. Throws ado::Error on any failure.
    void FillFields(ado::Recordset& rs);
    void SetPictureFolder(std::string folder) { pictureFolder_ = std::move(folder); }

private:
    int32_t LoadDefects(std::string& errorDescription, const char* sql, int32_t key, int32_t& numDefects);
    int32_t LookUpVehicle(std::string& errorDescription, const char* sql, const char* keyColumn, int32_t key,
                          int32_t& found, VehicleSummary& out);
    int32_t Fail(std::string& errorDescription, int32_t number, const std::string& text);

    Clock clock_;
    ado::Connection cnn_;
    bool isOpen_ = false;
    std::string pictureFolder_ = ".";
    std::vector<DefectData> pending_;
    // The connection's generation when each buffered defect came: its vehicle id names a row of that
    // file only.
    std::vector<uint64_t> pendingGeneration_;
    std::vector<DefectSlot> slots_ = std::vector<DefectSlot>(kDefectSlots);
    int32_t loadedDefects_ = 0; // rows of the last load
    int32_t countTable1_[kShifts][kStyles][kZones] = {};
    int32_t countTable3_[kShifts][kStyles] = {};
};

} // namespace kortabase
