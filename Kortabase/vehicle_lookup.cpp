#include "kortabase/vehicle_database.h"

#include "database_errors.h"

#include "ado/recordset.h"

#include <algorithm>
#include <limits>
#include <string>

namespace kortabase {
namespace {

const char* const kVehicleById = "SELECT Vehicles.CID, Vehicles.VehicleID, Vehicles.VehicleStyle, "
                                 "Vehicles.VehicleColor, Vehicles.FiducialsArchivePosition FROM Vehicles "
                                 "WHERE (Vehicles.VehicleID = ?) ORDER BY Vehicles.VehicleID;";
const char* const kVehicleByCid = "SELECT Vehicles.CID, Vehicles.VehicleID, Vehicles.VehicleStyle, "
                                  "Vehicles.VehicleColor, Vehicles.FiducialsArchivePosition FROM Vehicles "
                                  "WHERE (Vehicles.CID = ?) ORDER BY Vehicles.VehicleID;";

const char* const kDefectsColumns =
    "SELECT Defects.DefectID, Vehicles.VehicleID, Vehicles.CID, Defects.DefectBCPositionX, "
    "Defects.DefectBCPositionY, Defects.DefectBCPositionZ, Defects.DefectBCNormalVectorX, "
    "Defects.DefectBCNormalVectorY, Defects.DefectBCNormalVectorZ, Defects.RepairMaskEdgeX, "
    "Defects.RepairMaskEdgeY, Defects.RepairMaskEdgeZ, Defects.RepairType "
    "FROM Vehicles INNER JOIN Defects ON Vehicles.VehicleID = Defects.VehicleID ";
const std::string kDefectsByCid =
    std::string(kDefectsColumns) + "WHERE (Vehicles.CID = ?) ORDER BY Defects.DefectID;";
const std::string kDefectsById =
    std::string(kDefectsColumns) + "WHERE (Vehicles.VehicleID = ?) ORDER BY Defects.DefectID;";

const char* const kVehicleExists = "SELECT Vehicles.VehicleID FROM Vehicles WHERE (Vehicles.VehicleID = ?);";
const char* const kAllVehicleIds = "SELECT Vehicles.VehicleID FROM Vehicles WHERE (Vehicles.VehicleID <> -1) "
                                   "ORDER BY Vehicles.VehicleID;";

} // namespace

int32_t VehicleDatabase::LookUpVehicle(std::string& errorDescription, const char* sql, const char* keyColumn,
                                       int32_t key, int32_t& found, VehicleSummary& out) {
    try {
        ado::Recordset rs;
        rs.OpenQuery(cnn_, sql, {key});
        int32_t result = -1;
        found = 0;
        if (!rs.Eof()) {
            // Read everything before writing anything, so a bad row leaves the outputs as they were.
            int32_t k = rs.Field(keyColumn).AsLong();
            VehicleSummary s{rs.Field("VehicleStyle").AsLong(), rs.Field("VehicleColor").AsLong(),
                             rs.Field("FiducialsArchivePosition").AsLong()};
            found = k;
            out = s;
            result = 0;
        }
        rs.Close();
        return result;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::GetVehicleCID(std::string& errorDescription, int32_t anID, int32_t& theCID,
                                       VehicleSummary& out) {
    return LookUpVehicle(errorDescription, kVehicleById, "CID", anID, theCID, out);
}

int32_t VehicleDatabase::GetVehicleID(std::string& errorDescription, int32_t aCID, int32_t& theID,
                                      VehicleSummary& out) {
    return LookUpVehicle(errorDescription, kVehicleByCid, "VehicleID", aCID, theID, out);
}

int32_t VehicleDatabase::LoadDefects(std::string& errorDescription, const char* sql, int32_t key,
                                     int32_t& numDefects) {
    try {
        ado::Recordset rs;
        rs.OpenQuery(cnn_, sql, {key});
        size_t n = 0;
        while (!rs.Eof()) {
            DefectSlot s;
            s.x = rs.Field("DefectBCPositionX").AsDouble();
            s.y = rs.Field("DefectBCPositionY").AsDouble();
            s.z = rs.Field("DefectBCPositionZ").AsDouble();
            s.i = rs.Field("DefectBCNormalVectorX").AsDouble();
            s.j = rs.Field("DefectBCNormalVectorY").AsDouble();
            s.k = rs.Field("DefectBCNormalVectorZ").AsDouble();
            s.mx = rs.Field("RepairMaskEdgeX").AsDouble();
            s.my = rs.Field("RepairMaskEdgeY").AsDouble();
            s.mz = rs.Field("RepairMaskEdgeZ").AsDouble();
            s.repairType = rs.Field("RepairType").AsLong();
            if (n == slots_.size())
                slots_.push_back(s);
            else
                slots_[n] = s;
            ++n;
            rs.MoveNext();
        }
        rs.Close();
        // The slots of a longer earlier load go; the display slots stay.
        slots_.resize(std::max(n, static_cast<size_t>(kDefectSlots)));
        loadedDefects_ = static_cast<int32_t>(n);
        numDefects = loadedDefects_;
        return 0;
    } catch (...) {
        numDefects = -1;
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::GetVehicleDefectsCID(std::string& errorDescription, int32_t theCID,
                                              int32_t& numDefects) {
    return LoadDefects(errorDescription, kDefectsByCid.c_str(), theCID, numDefects);
}

int32_t VehicleDatabase::GetVehicleDefectsID(std::string& errorDescription, int32_t theID,
                                             int32_t& numDefects) {
    return LoadDefects(errorDescription, kDefectsById.c_str(), theID, numDefects);
}

int32_t VehicleDatabase::GetVehicleDefectData(std::string& errorDescription, int32_t defectNumber,
                                              DefectSlot& out) const {
    if (defectNumber < 0 || static_cast<size_t>(defectNumber) >= slots_.size()) {
        errorDescription = ado::RunTimeErrorText(ado::kErrSubscriptOutOfRange);
        if (defectNumber >= 0)
            errorDescription += ": defect " + std::to_string(defectNumber) + " is beyond the " +
                                std::to_string(loadedDefects_) + " defects loaded";
        return ado::kErrSubscriptOutOfRange;
    }
    out = slots_[static_cast<size_t>(defectNumber)];
    return 0;
}

int32_t VehicleDatabase::GetNextID(std::string& errorDescription, int32_t theID, int32_t& theNextID) {
    try {
        if (theID == std::numeric_limits<int32_t>::max())
            ado::ThrowRunTime(ado::kErrOverflow);
        theNextID = theID + 1;
        {
            ado::Recordset rs;
            rs.OpenQuery(cnn_, kVehicleExists, {theNextID});
            if (!rs.Eof())
                return 0;
        }
        theNextID = theID;
        ado::Recordset rs;
        rs.OpenQuery(cnn_, kAllVehicleIds);
        bool any = false, afterMatch = false;
        int32_t first = 0;
        while (!rs.Eof()) {
            int32_t id = rs.Field("VehicleID").AsLong();
            if (!any) {
                first = id;
                any = true;
            }
            if (afterMatch) {
                theNextID = id;
                return 0;
            }
            afterMatch = id == theID;
            rs.MoveNext();
        }
        // theID is on the last row or on none: wrap round to the first.
        theNextID = any ? first : 0;
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::GetPreviousID(std::string& errorDescription, int32_t theID, int32_t& thePreviousID) {
    try {
        if (theID == std::numeric_limits<int32_t>::min())
            ado::ThrowRunTime(ado::kErrOverflow);
        thePreviousID = theID - 1;
        {
            ado::Recordset rs;
            rs.OpenQuery(cnn_, kVehicleExists, {thePreviousID});
            if (!rs.Eof())
                return 0;
        }
        thePreviousID = theID;
        ado::Recordset rs;
        rs.OpenQuery(cnn_, kAllVehicleIds);
        int32_t prev = 0;
        while (!rs.Eof()) {
            int32_t id = rs.Field("VehicleID").AsLong();
            if (id == theID && prev != 0) {
                thePreviousID = prev;
                return 0;
            }
            prev = id;
            rs.MoveNext();
        }
        // theID is on the first row or on none: wrap round to the last.
        thePreviousID = prev;
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::DeleteVehicleID(std::string& errorDescription, int32_t theID) {
    try {
        cnn_.BeginTrans();
        cnn_.Execute("DELETE FROM DEFECTS WHERE (VehicleID = ?);", {theID});
        cnn_.Execute("DELETE FROM VEHICLES WHERE (VehicleID = ?);", {theID});
        cnn_.CommitTrans();
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

} // namespace kortabase
