#include "ui/tools/VehicleRecords.h"

#include "document/ComponentObjects.h"
#include "document/WaitingVehicles.h"

namespace ui::tools {

namespace {

// Runs one component call; a COM failure becomes its HRESULT with the error's text.
template <class Call>
std::int32_t Guarded(Call call) {
    try {
        return call();
    } catch (const _com_error& e) {
        DatabaseErrorText = _bstr_t(e.Description().empty() ? e.ErrorMessage() : e.Description());
        return e.Error();
    }
}

using VehicleLookup = std::int32_t (_WorkingDB::*)(BSTR*, std::int32_t*, std::int32_t*, std::int32_t*,
                                                   std::int32_t*, std::int32_t*);

// One vehicle by either of its numbers: the key goes in; the other number, body style, colour and
// archive position come back. `out` changes only when the vehicle is found.
std::int32_t FindVehicle(_WorkingDB& db, VehicleLookup lookup, std::int32_t StoredVehicle::*key,
                         std::int32_t StoredVehicle::*other, std::int32_t value, StoredVehicle& out) {
    return Guarded([&] {
        StoredVehicle v;
        v.*key = value;
        const std::int32_t r = (db.*lookup)(DatabaseErrorText.InOut(), &(v.*key), &(v.*other), &v.bodyStyle,
                                            &v.color, &v.archivePosition);
        if (r == 0)
            out = v;
        return r;
    });
}

} // namespace

std::int32_t VehicleRecords::ByCid(std::int32_t cid, StoredVehicle& out) {
    return FindVehicle(db_, &_WorkingDB::GetVehicleID, &StoredVehicle::cid, &StoredVehicle::id, cid, out);
}

std::int32_t VehicleRecords::ById(std::int32_t id, StoredVehicle& out) {
    return FindVehicle(db_, &_WorkingDB::GetVehicleCID, &StoredVehicle::id, &StoredVehicle::cid, id, out);
}

std::int32_t VehicleRecords::DefectsByCid(std::int32_t cid, std::int32_t& count) {
    count = -1;
    return Guarded([&] { return db_.GetVehicleDefectsCID(DatabaseErrorText.InOut(), &cid, &count); });
}

std::int32_t VehicleRecords::DefectsById(std::int32_t id, std::int32_t& count) {
    count = -1;
    return Guarded([&] { return db_.GetVehicleDefectsID(DatabaseErrorText.InOut(), &id, &count); });
}

std::vector<document::StoredVehicleDefect> VehicleRecords::ReadDefects(std::int32_t count) {
    std::vector<document::StoredVehicleDefect> out;
    for (std::int32_t i = 0; i < count; ++i) {
        document::StoredVehicleDefect d;
        std::int32_t number = i;
        std::int32_t repairType = 0;
        const std::int32_t r = Guarded([&] {
            return db_.GetVehicleDefectData(DatabaseErrorText.InOut(), &number, &d.point[0], &d.point[1],
                                            &d.point[2], &d.normal[0], &d.normal[1], &d.normal[2],
                                            &d.maskEdge[0], &d.maskEdge[1], &d.maskEdge[2], &repairType);
        });
        if (r != 0)
            break;
        d.repairType = repairType;
        out.push_back(d);
    }
    return out;
}

std::int32_t VehicleRecords::NextId(std::int32_t id, std::int32_t& next) {
    return Guarded([&] { return db_.GetNextID(DatabaseErrorText.InOut(), &id, &next); });
}

std::int32_t VehicleRecords::PreviousId(std::int32_t id, std::int32_t& previous) {
    return Guarded([&] { return db_.GetPreviousID(DatabaseErrorText.InOut(), &id, &previous); });
}

std::int32_t VehicleRecords::Delete(std::int32_t id) {
    const std::int32_t r = Guarded([&] {
        std::int32_t deleted = id;
        const _variant_t result = db_.Delete_Vehicle_ID(DatabaseErrorText.InOut(), &deleted);
        return result.ToI4();
    });
    if (r == 0)
        document::ForgetStoredVehicle(id);
    return r;
}

} // namespace ui::tools
