#include "kortabase/vehicle_database.h"

#include "database_errors.h"

#include "ado/recordset.h"

#include <algorithm>

namespace kortabase {
namespace {

// Repairable defects (every repair type but 3) per zone, shift and style of the vehicles of one day.
const char* const kDefectCountsOfDay =
    "SELECT Defects.MaskZoneIndex, Vehicles.Shift, Vehicles.VehicleStyle, "
    "Count(Defects.DefectID) AS CountOfDefectID, Defects.RepairType, "
    "Vehicles.Day, Vehicles.Month, Vehicles.Year "
    "FROM Vehicles INNER JOIN Defects ON Vehicles.VehicleID = Defects.VehicleID "
    "WHERE (Defects.RepairType <> 3) AND (Vehicles.Day = ?) AND (Vehicles.Month = ?) AND (Vehicles.Year = ?) "
    "GROUP BY Defects.MaskZoneIndex, Vehicles.Shift, Vehicles.VehicleStyle, Defects.RepairType, "
    "Vehicles.Day, Vehicles.Month, Vehicles.Year;";

// Vehicles per shift and style of one day.
const char* const kVehicleCountsOfDay =
    "SELECT Vehicles.Shift, Vehicles.VehicleStyle, Count(Vehicles.VehicleID) AS CountOfVehicleID, "
    "Vehicles.Day, Vehicles.Month, Vehicles.Year "
    "FROM Vehicles "
    "WHERE (Vehicles.Day = ?) AND (Vehicles.Month = ?) AND (Vehicles.Year = ?) "
    "GROUP BY Vehicles.Shift, Vehicles.VehicleStyle, Vehicles.Day, Vehicles.Month, Vehicles.Year;";

const char* const kDefectsOfZone =
    "SELECT Defects.MaskZoneIndex, Defects.RepairType, Vehicles.VehicleStyle, Vehicles.Year, Vehicles.Month, "
    "Vehicles.Day FROM Vehicles INNER JOIN Defects ON Vehicles.VehicleID = Defects.VehicleID "
    "WHERE (Defects.MaskZoneIndex = ?) AND (Vehicles.Day = ?) AND (Vehicles.VehicleStyle = ?) "
    "AND (Vehicles.Year = ?) AND (Vehicles.Month = ?);";

const char* const kVehiclesOfDay =
    "SELECT Vehicles.Day, Vehicles.VehicleStyle, Vehicles.Year, Vehicles.Month, Vehicles.CID FROM Vehicles "
    "WHERE (Vehicles.Day = ?) AND (Vehicles.VehicleStyle = ?) AND (Vehicles.Year = ?) "
    "AND (Vehicles.CID <> -1) AND (Vehicles.Month = ?);";

bool InRange(int32_t v, int n) {
    return v >= 0 && v < n;
}

} // namespace

int32_t VehicleDatabase::GetNumDefectsPerZone(std::string& errorDescription, int32_t style, int32_t day,
                                              int32_t month, int32_t year, int32_t zone, int32_t& repairable,
                                              int32_t& notRepairable) {
    try {
        ado::Recordset rs;
        rs.OpenQuery(cnn_, kDefectsOfZone, {zone, day, style, year, month});
        repairable = 0;
        notRepairable = 0;
        while (!rs.Eof()) {
            ado::Value type = rs.Field("RepairType");
            if (!type.IsNull()) {
                if (type.AsLong() != 3)
                    ++repairable;
                else
                    ++notRepairable;
            }
            rs.MoveNext();
        }
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::GetNumVehicles(std::string& errorDescription, int32_t style, int32_t day,
                                        int32_t month, int32_t year, int32_t& numVehicles) {
    try {
        ado::Recordset rs;
        rs.OpenQuery(cnn_, kVehiclesOfDay, {day, style, year, month});
        int32_t n = 0;
        while (!rs.Eof()) {
            ++n;
            rs.MoveNext();
        }
        numVehicles = n;
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::GetCountsFromDatabase1(std::string& errorDescription, int32_t day, int32_t month,
                                                int32_t year) {
    // Every cell is cleared, so counts of another day can never linger in a row the report does not show.
    std::fill_n(&countTable1_[0][0][0], kShifts * kStyles * kZones, 0);
    try {
        ado::Recordset rs;
        rs.OpenQuery(cnn_, kDefectCountsOfDay, {day, month, year});
        while (!rs.Eof()) {
            int32_t s = rs.Field("Shift").AsLong();
            int32_t t = rs.Field("VehicleStyle").AsLong();
            int32_t z = rs.Field("MaskZoneIndex").AsLong();
            int32_t n = rs.Field("CountOfDefectID").AsLong();
            if (s < 1 || s > kShifts || t < 1 || t > kStyles || z < 1 || z > kZones)
                ado::ThrowRunTime(ado::kErrSubscriptOutOfRange);
            countTable1_[s - 1][t - 1][z - 1] += n;
            rs.MoveNext();
        }
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::GetCountsFromDatabase3(std::string& errorDescription, int32_t day, int32_t month,
                                                int32_t year) {
    std::fill_n(&countTable3_[0][0], kShifts * kStyles, 0);
    try {
        ado::Recordset rs;
        rs.OpenQuery(cnn_, kVehicleCountsOfDay, {day, month, year});
        while (!rs.Eof()) {
            int32_t s = rs.Field("Shift").AsLong();
            int32_t t = rs.Field("VehicleStyle").AsLong();
            int32_t n = rs.Field("CountOfVehicleID").AsLong();
            if (s < 1 || s > kShifts || t < 1 || t > kStyles)
                ado::ThrowRunTime(ado::kErrSubscriptOutOfRange);
            countTable3_[s - 1][t - 1] = n;
            rs.MoveNext();
        }
        return 0;
    } catch (...) {
        return ResultOfCurrentError(cnn_, errorDescription);
    }
}

int32_t VehicleDatabase::GetCount1(int32_t shift, int32_t style, int32_t zone) const {
    if (!InRange(shift, kShifts) || !InRange(style, kStyles) || !InRange(zone, kZones))
        ado::ThrowRunTime(ado::kErrSubscriptOutOfRange);
    return countTable1_[shift][style][zone];
}

int32_t VehicleDatabase::GetCount3(int32_t shift, int32_t style) const {
    if (!InRange(shift, kShifts) || !InRange(style, kStyles))
        ado::ThrowRunTime(ado::kErrSubscriptOutOfRange);
    return countTable3_[shift][style];
}

} // namespace kortabase
