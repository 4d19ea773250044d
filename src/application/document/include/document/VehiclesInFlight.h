#pragma once
// Vehicles the PLC is serving or served whose scan has not yet ended in the spool, the database or a
// log line that names them. Each program keeps its own marks in a file of its own in the spool folder
// (or the second spool when that cannot be written), written durably before the PLC read and completed
// with the CID after it, so that a vehicle lost with the program (killed, or the machine down) is named
// after the restart. A program never rewrites another's marks; those of an ended program are claimed
// by renaming their file, and name only vehicles found neither in the database nor in a spool.

#include "document/WaitingVehicles.h"

#include <cstdint>

namespace document {

// Keeps a mark of a PLC read about to start; its mark, or 0 when it could not be kept (said in the log).
// The marks of ended programs are named in the log first.
uint64_t MarkPlcRead(const LogLine& log);
// The read gave the vehicle: its CID is kept with the mark. False when that could not be kept (said in
// the log); the mark then still names the read.
bool MarkServedVehicle(uint64_t mark, int32_t cid, const LogLine& log);
// The vehicle is spooled, stored or named in the log, or the read gave none: its mark goes. 0 and
// unknown marks do nothing.
void ClearServedMark(uint64_t mark);
// Names as not stored every vehicle that an ended program marked and left and that is neither in the
// database nor in a spool, and every PLC read it left unfinished; their marks go. Marks in a folder that
// cannot be written stay, and each start names them again, saying that a run before may have named them.
void ReportVehiclesOfEarlierRun(const LogLine& log);
// The log line that names a vehicle as served but neither stored nor spooled, more put before its end.
CString VehicleNotStoredLine(int32_t cid, const char* more = "");

// This program's marks file: "in-flight-<process tag>" in the spool folder of the current database.
std::string ServedMarkFile();
// Forgets the marks held in memory, as a new start of the program would; the file stays.
void ForgetServedMarks();

} // namespace document
