#pragma once
// Every naming of a vehicle as not stored goes through here, whatever found it: the owner of a vehicle
// this run served (ServedVehicle), the marks a run before left (VehiclesInFlight), a damaged file of a
// spool set aside with the CID it still gives (WaitingVehicles). Each naming is counted, so that the
// program's exit status says whether this run named one.

#include "afx/CString.h"

#include <functional>

namespace document {

using LogLine = std::function<void(const CString&)>;

// Where a naming is said besides the log.
enum class AlsoSaid { Nowhere, OnStandardError };

// Names a vehicle as not stored with the line: counted first, then said on standard error when asked,
// then logged (when there is a log).
void NameVehicleNotStored(const CString& line, const LogLine& log, AlsoSaid also = AlsoSaid::Nowhere);

// The vehicles named as not stored since the program started.
int VehiclesNamedNotStored();

} // namespace document
