#pragma once
// The database tools' calls into the vehicle database component, each returning the component's
// result: 0 done, -1 not found (look-ups), or an error number with its text in DatabaseErrorText.
// A call that fails at the COM level counts as an error with the HRESULT as its number. Plain C++.

#include "document/DocumentTypes.h"

#include "kortabase/working_db.h"

#include <cstdint>
#include <vector>

namespace ui::tools {

struct StoredVehicle {
    std::int32_t cid = 0;
    std::int32_t id = 0;
    std::int32_t bodyStyle = 0;
    std::int32_t color = 0;
    std::int32_t archivePosition = -1;
};

class VehicleRecords {
public:
    explicit VehicleRecords(_WorkingDB& db) : db_(db) {}

    std::int32_t ByCid(std::int32_t cid, StoredVehicle& out);
    std::int32_t ById(std::int32_t id, StoredVehicle& out);
    // Tells the component the vehicle's defects; count is -1 after an error.
    std::int32_t DefectsByCid(std::int32_t cid, std::int32_t& count);
    std::int32_t DefectsById(std::int32_t id, std::int32_t& count);
    // The defects the last Defects call told, count of them (none when count is below 1).
    std::vector<document::StoredVehicleDefect> ReadDefects(std::int32_t count);
    std::int32_t NextId(std::int32_t id, std::int32_t& next);
    std::int32_t PreviousId(std::int32_t id, std::int32_t& previous);
    // Deletes the vehicle and its defects in one transaction; a deleted vehicle is no longer among those
    // this program stored since it started.
    std::int32_t Delete(std::int32_t id);

private:
    _WorkingDB& db_;
};

} // namespace ui::tools
