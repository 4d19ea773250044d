#pragma once
// Vehicles the database has not taken yet. Every vehicle to store joins the end of the line's waiting
// vehicles and is kept in the spool beside the database before the first database call; the waiting
// vehicles are stored in line order, each exactly once and with all its defects, and leave the spool
// only then. A vehicle whose store stopped half way (its row added, its defects not, also by a crash)
// is found in the database and completed, not stored again.

#include "document/ServedVehicle.h"
#include "document/VehicleSpool.h"

#include "afx/CString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace document {

struct StoreResult {
    bool stored = false;   // the vehicle handed over is stored with all its defects
    int32_t vehicleId = 0; // its row
    int storedDefects = 0; // Store_Defect calls made for it
};

// Adds the vehicle at the end of the waiting vehicles and stores them in order, the new one last, as
// far as the database takes them. The waiting vehicles own it (served) until it is spooled or stored. The
// vehicle's failures are logged (an open failure also shown), as are the vehicles stored before it and the
// count still waiting.
StoreResult StoreInLineOrder(SpooledVehicle vehicle, ServedVehicle served, const LogLine& log);

// Stores the waiting vehicles in order as far as the database takes them; the vehicles of the spool
// of the current database are read first. Nothing happens inside a running store or without a
// database object. True when no vehicle waits afterwards.
bool StoreWaitingVehicles(const LogLine& log);

int WaitingVehicleCount();
// Where the waiting vehicles really are: "Kept in <folder>" when all lie in one folder, else how many
// in each folder and how many only in memory, with their CIDs.
std::string WaitingVehicleWhereabouts();
// "CID 1, CID 2, ..."
std::string CidList(const std::vector<int32_t>& cids);
// The CIDs of the waiting vehicles that no file holds, in line order.
std::vector<int32_t> VehiclesInMemoryOnly();
// Writes the files of waiting vehicles held only in memory, beside the database or else in the second
// spool, as far as they can be written; the CIDs of those still held only in memory.
std::vector<int32_t> KeepWaitingVehiclesOnDisk(const LogLine& log);
// The program ends: the waiting vehicles held only in memory are written to disk where they can be
// still; each that stays only in memory, and each of inScan (vehicles whose scan never completed), is
// named as lost on standard error and in the log, and no later start names it again. The number named.
int NameVehiclesLostAtTheEnd(std::vector<ServedVehicle> inScan, const LogLine& log);
// What the status pane tells of the database beside the waiting vehicles: that its file was deleted or
// replaced while the program ran; empty when nothing was.
std::string DatabaseNotice();
// Forgets the waiting vehicles held in memory, as a new start of the program would (their marks and
// files stay).
void ForgetWaitingVehicles();
// A stored vehicle deleted from the database again is no longer among the vehicles stored since the
// start.
void ForgetStoredVehicle(int32_t vehicleId);

} // namespace document
