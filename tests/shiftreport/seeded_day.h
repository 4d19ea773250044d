// A vehicle database holding one seeded day of both shifts, the name lists that go with it, and
// the WorkingDB component created by class id, for the report tests and the browser pages.
#pragma once

#include "document/ShiftReport.h"

#include "com/ptr.h"
#include "kortabase/working_db.h"

#include <string>

namespace report_test {

// Saturday 7 March 2026.
inline constexpr document::ReportDate kSeededDay{7, 3, 2026};

// Stores the seeded vehicles and their defects, each at its own time of day:
//   style 1  04:59  zone 1: 3 repairable, 2 of repair type 3                  shift 2
//   style 1  05:00  zone 1: 4 repairable; zone 2: 1 repairable, 3 of type 3   shift 1
//   style 1  16:59  zone 1: 1 repairable; zone 5 (not named): 7 repairable    shift 1
//   style 1  17:00  zone 2: 2 repairable                                      shift 2
//   style 1  23:30  no defects                                                shift 2
//   style 3  12:00  zone 1: 1 repairable                                      shift 1
// and, on the days before and after (23:59 and 00:00), styles 1 and 2 with defects in zones 1 and 3.
void SeedShiftDay(const std::string& databasePath);

// VehicleNames.txt and ZoneNames.txt in the folder: 1 Sedan (zones 1 Hood, 2 Roof), 2 Wagon (zone 3
// Tailgate), 3 a name holding markup (zone 1 likewise), 4 Van (no zones).
void WriteSeededNameLists(const std::string& folder);
extern const char* const kHostileStyleName;
extern const char* const kHostileZoneName;

// Registers the component library in a class registry file of the folder (through
// VARNOLUX_COM_REGISTRY) and creates WorkingDB by class id. Throws std::runtime_error on failure.
_com_ptr_t<_WorkingDB> CreateWorkingDB(const std::string& folder);

} // namespace report_test
