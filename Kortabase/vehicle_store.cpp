#include "kortabase/vehicle_database.h"

#include "database_errors.h"

#include "ado/recordset.h"

#include <algorithm>
#include <utility>

namespace kortabase {

int32_t VehicleDatabase::StoreVehicle(const VehicleData& v, int32_t& vehicleId,
                                      std::string& errorDescription) {
    try {
        ado::Recordset rs;
        rs.OpenTable(cnn_, "vehicles");
        cnn_.BeginTrans();
        const LocalTime now = clock_();
        rs.AddNew();
        rs.SetField("CID", v.cid);
        rs.SetField("ProcessState", v.processState);
        rs.SetField("VehicleColor", v.color);
        rs.SetField("NumRepairableDefects", v.numRepairable);
        rs.SetField("NumNonRepairableDefects", v.numNonRepairable);
        rs.SetField("VehicleFinishType", v.finishType);
        rs.SetField("VehicleOptions", v.options);
        rs.SetField("VehicleStyle", v.style);
        rs.SetField("BoothNumber", v.booth);
        rs.SetField("IsReRun", ado::Value::FromBool(v.isReRun));
        rs.SetField("DateScanned", StoredDateTime(now));
        rs.SetField("Day", now.day);
        rs.SetField("Month", now.month);
        rs.SetField("Year", now.year);
        rs.SetField("Hour", now.hour);
        rs.SetField("Weekday", now.weekday);
        rs.SetField("FiducialsArchivePosition", v.archivePosition);
        rs.SetField("Shift", ShiftOfHour(now.hour));
        rs.Update();
        // The key is read inside the transaction, so a stored vehicle is never reported as failed.
        const int32_t newId = rs.Field("VehicleID").AsLong();
        cnn_.CommitTrans();
        vehicleId = newId;
        rs.Close();
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

void VehicleDatabase::StoreDefect(const DefectData& defect) {
    pending_.push_back(defect);
    pendingGeneration_.push_back(cnn_.Generation());
}

int32_t VehicleDatabase::CommitDefects(std::string& errorDescription) {
    try {
        ado::Recordset rs;
        rs.OpenTable(cnn_, "defects");
        cnn_.BeginTrans();

        // Which of the buffered vehicle ids name a stored vehicle (usually there is one id). Ids from
        // before the file was opened again name rows of the file that was deleted or replaced.
        std::vector<std::pair<int32_t, bool>> known;
        for (size_t n = 0; n < pending_.size(); ++n) {
            const DefectData& d = pending_[n];
            if (pendingGeneration_[n] != cnn_.Generation()) {
                known.emplace_back(d.vehicleId, false);
                continue;
            }
            if (std::any_of(known.begin(), known.end(),
                            [&](const auto& p) { return p.first == d.vehicleId; }))
                continue;
            ado::Recordset q;
            q.OpenQuery(cnn_, "SELECT VehicleID FROM Vehicles WHERE VehicleID = ?;", {d.vehicleId});
            known.emplace_back(d.vehicleId, !q.Eof());
        }
        auto stored = [&](int32_t id) {
            return std::find_if(known.begin(), known.end(), [&](const auto& p) { return p.first == id; })
                ->second;
        };

        size_t dropped = 0;
        for (size_t n = 0; n < pending_.size(); ++n) {
            const DefectData& d = pending_[n];
            if (pendingGeneration_[n] != cnn_.Generation() || !stored(d.vehicleId)) {
                ++dropped;
                continue;
            }
            rs.AddNew();
            rs.SetField("DefectBCPositionX", d.x);
            rs.SetField("DefectBCPositionY", d.y);
            rs.SetField("DefectBCPositionZ", d.z);
            rs.SetField("DefectBCNormalVectorX", d.i);
            rs.SetField("DefectBCNormalVectorY", d.j);
            rs.SetField("DefectBCNormalVectorZ", d.k);
            rs.SetField("RepairMaskEdgeX", d.mx);
            rs.SetField("RepairMaskEdgeY", d.my);
            rs.SetField("RepairMaskEdgeZ", d.mz);
            rs.SetField("VehicleID", d.vehicleId);
            rs.SetField("repairArea", d.repairArea);
            rs.SetField("RepairType", d.repairType);
            rs.SetField("MaskZoneIndex", d.zone);
            rs.Update();
        }
        cnn_.CommitTrans();
        rs.Close();

        std::string missing;
        for (const auto& [id, ok] : known)
            if (!ok)
                missing += (missing.empty() ? "" : ", ") + std::to_string(id);
        pending_.clear();
        pendingGeneration_.clear();
        if (dropped > 0)
            return Fail(errorDescription, kErrNoSuchVehicle,
                        std::to_string(dropped) + " defect(s) were not stored: no vehicle with id " +
                            missing + " is stored.");
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::Fail(std::string& errorDescription, int32_t number, const std::string& text) {
    errorDescription = text;
    return number;
}

} // namespace kortabase
