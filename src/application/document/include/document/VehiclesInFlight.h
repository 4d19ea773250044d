#pragma once
// Vehicles the PLC served whose scan has not yet ended in the spool, the database or a log line that
// names them. They are kept in a file of the spool folder, written durably at the PLC read, so that a
// vehicle lost with the program (killed, or the machine down) is named after the restart.

#include "document/WaitingVehicles.h"

#include <cstdint>

namespace document {

// Keeps the vehicle as served; its mark, which ClearServedMark takes, or 0 when it could not be kept
// (said in the log). The marks of an earlier run found in the folder are named in the log first.
uint64_t MarkServedVehicle(int32_t cid, const LogLine& log);
// The vehicle is spooled, stored or named in the log: its mark goes. 0 and unknown marks do nothing.
void ClearServedMark(uint64_t mark);
// Names in the log every vehicle that an earlier run marked and left, and forgets them.
void ReportVehiclesOfEarlierRun(const LogLine& log);
// Names the vehicle in the log as served but neither stored nor spooled, and clears its mark.
void ReportVehicleNotStored(uint64_t mark, int32_t cid, const LogLine& log);

// The file the marks are kept in: "in-flight" in the spool folder of the current database.
std::string ServedMarkFile();
// Forgets the marks held in memory, as a new start of the program would; the file stays.
void ForgetServedMarks();

} // namespace document
