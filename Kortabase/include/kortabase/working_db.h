// The vehicle database component: class WorkingDB with its dual interface _WorkingDB.
//
// Every parameter is passed by reference ([in, out]); Long is int32_t, Boolean is VARIANT_BOOL. A database
// method's value is 0, or the number of the error at which it stopped with its text written into
// errorDescription (which a successful call leaves exactly as passed). A text parameter that a method
// writes is freed and replaced with a BSTR the caller then owns.
#pragma once

#include "com/error.h"
#include "com/interfaces.h"
#include "com/variant.h"

namespace ado {
class Recordset;
}

constexpr CLSID CLSID_WorkingDB = com::MakeGuid("{87F45466-CD03-446D-8D5E-A784FF6D0141}");
constexpr GUID LIBID_Kortabase = com::MakeGuid("{0C6EC157-C897-4230-9E01-A07AEA0C6250}");
inline constexpr const char* kWorkingDBProgId = "Kortabase.WorkingDB";

// Dispatch ids run in interface order from Open_Database.
enum WorkingDBDispId : DISPID {
    DISPID_Open_Database = 0x60030210,
    DISPID_Close_Database,
    DISPID_Get_Date_Time,
    DISPID_Store_Vehicle,
    DISPID_Store_Defect,
    DISPID_GetNumDefectsPerZone,
    DISPID_GetVehicleCID,
    DISPID_GetVehicleID,
    DISPID_GetVehicleDefectsCID,
    DISPID_GetVehicleDefectsID,
    DISPID_GetNextID,
    DISPID_GetPreviousID,
    DISPID_GetVehicleDefectData,
    DISPID_Delete_Vehicle_ID,
    DISPID_GetNumVehicles,
    DISPID_FillFields,
    DISPID_Commit_Defects,
    DISPID_getCountsFromDatabase1,
    DISPID_getCount1,
    DISPID_getCountsFromDatabase3,
    DISPID_getCount3,
};

struct _WorkingDB : IDispatch {
    static constexpr IID iid = com::MakeGuid("{B4435D91-47FC-472C-B01B-E2CE2A5A402E}");

    virtual HRESULT raw_Open_Database(BSTR* mdbFileName, BSTR* errorDescription, int32_t* result) = 0;
    virtual HRESULT raw_Close_Database(BSTR* errorDescription, int32_t* result) = 0;
    virtual HRESULT raw_Get_Date_Time(BSTR* dateTime, VARIANT* result) = 0;
    virtual HRESULT raw_Store_Vehicle(int32_t* Vehicle_CID, int32_t* ProcessState, int32_t* VehicleColor,
                                      int32_t* NumRepairableDefects, int32_t* NumNonRepairableDefects,
                                      int32_t* VehicleFinishType, int32_t* VehicleOptions,
                                      int32_t* VehicleStyle, int32_t* BoothNumber, VARIANT_BOOL* IsReRun,
                                      int32_t* VehicleID, int32_t* FiducialsArchivePosition,
                                      BSTR* errorDescription, int32_t* result) = 0;
    virtual HRESULT raw_Store_Defect(int32_t* Vehicle_ID, int32_t* repair_type, double* repair_Area,
                                     int32_t* mask_zone_index, double* x, double* y, double* z, double* i,
                                     double* j, double* k, double* mx, double* my, double* mz,
                                     BSTR* errorDescription, int32_t* result) = 0;
    virtual HRESULT raw_GetNumDefectsPerZone(BSTR* errorDescription, int32_t* theStyle, int32_t* theDay,
                                             int32_t* theMonth, int32_t* theYear, int32_t* theZone,
                                             int32_t* numDefectsRepairablePerZone,
                                             int32_t* numDefectsNotRepairablePerZone, int32_t* result) = 0;
    virtual HRESULT raw_GetVehicleCID(BSTR* errorDescription, int32_t* anID, int32_t* theCID,
                                      int32_t* VehicleStyle, int32_t* VehicleColor,
                                      int32_t* FiducialsArchivePosition, int32_t* result) = 0;
    virtual HRESULT raw_GetVehicleID(BSTR* errorDescription, int32_t* aCID, int32_t* theID,
                                     int32_t* VehicleStyle, int32_t* VehicleColor,
                                     int32_t* FiducialsArchivePosition, int32_t* result) = 0;
    virtual HRESULT raw_GetVehicleDefectsCID(BSTR* errorDescription, int32_t* theCID, int32_t* numDefects,
                                             int32_t* result) = 0;
    virtual HRESULT raw_GetVehicleDefectsID(BSTR* errorDescription, int32_t* theID, int32_t* numDefects,
                                            int32_t* result) = 0;
    virtual HRESULT raw_GetNextID(BSTR* errorDescription, int32_t* theID, int32_t* theNextID,
                                  int32_t* result) = 0;
    virtual HRESULT raw_GetPreviousID(BSTR* errorDescription, int32_t* theID, int32_t* thePreviousID,
                                      int32_t* result) = 0;
    virtual HRESULT raw_GetVehicleDefectData(BSTR* errorDescription, int32_t* defectNumber, double* PositionX,
                                             double* PositionY, double* PositionZ, double* NormalX,
                                             double* NormalY, double* NormalZ, double* MaskEdgeX,
                                             double* MaskEdgeY, double* MaskEdgeZ, int32_t* RepairType,
                                             int32_t* result) = 0;
    virtual HRESULT raw_Delete_Vehicle_ID(BSTR* errorDescription, int32_t* theID, VARIANT* result) = 0;
    virtual HRESULT raw_GetNumVehicles(BSTR* errorDescription, int32_t* theStyle, int32_t* theDay,
                                       int32_t* theMonth, int32_t* theYear, int32_t* numVehicles,
                                       int32_t* result) = 0;
    // rs: the caller's open record set of the database layer (not reachable through Invoke).
    virtual HRESULT raw_FillFields(ado::Recordset** rs) = 0;
    virtual HRESULT raw_Commit_Defects(BSTR* errorDescription, int32_t* result) = 0;
    virtual HRESULT raw_getCountsFromDatabase1(BSTR* errorDescription, int32_t* theDay, int32_t* theMonth,
                                               int32_t* theYear, VARIANT* result) = 0;
    virtual HRESULT raw_getCount1(int32_t* Shift, int32_t* VehicleStyle, int32_t* zoneIndex,
                                  VARIANT* result) = 0;
    virtual HRESULT raw_getCountsFromDatabase3(BSTR* errorDescription, int32_t* theDay, int32_t* theMonth,
                                               int32_t* theYear, VARIANT* result) = 0;
    virtual HRESULT raw_getCount3(int32_t* theShift, int32_t* theStyle, VARIANT* result) = 0;

    // Wrappers in the manner of generated ones: a failing HRESULT raises _com_error.
    int32_t Open_Database(BSTR* mdbFileName, BSTR* errorDescription) {
        int32_t r = 0;
        Check(raw_Open_Database(mdbFileName, errorDescription, &r));
        return r;
    }
    int32_t Close_Database(BSTR* errorDescription) {
        int32_t r = 0;
        Check(raw_Close_Database(errorDescription, &r));
        return r;
    }
    _variant_t Get_Date_Time(BSTR* dateTime) {
        _variant_t out;
        Check(raw_Get_Date_Time(dateTime, out.GetAddress()));
        return out;
    }
    int32_t Store_Vehicle(int32_t* Vehicle_CID, int32_t* ProcessState, int32_t* VehicleColor,
                          int32_t* NumRepairableDefects, int32_t* NumNonRepairableDefects,
                          int32_t* VehicleFinishType, int32_t* VehicleOptions, int32_t* VehicleStyle,
                          int32_t* BoothNumber, VARIANT_BOOL* IsReRun, int32_t* VehicleID,
                          int32_t* FiducialsArchivePosition, BSTR* errorDescription) {
        int32_t r = 0;
        Check(raw_Store_Vehicle(Vehicle_CID, ProcessState, VehicleColor, NumRepairableDefects,
                                NumNonRepairableDefects, VehicleFinishType, VehicleOptions, VehicleStyle,
                                BoothNumber, IsReRun, VehicleID, FiducialsArchivePosition, errorDescription,
                                &r));
        return r;
    }
    int32_t Store_Defect(int32_t* Vehicle_ID, int32_t* repair_type, double* repair_Area,
                         int32_t* mask_zone_index, double* x, double* y, double* z, double* i, double* j,
                         double* k, double* mx, double* my, double* mz, BSTR* errorDescription) {
        int32_t r = 0;
        Check(raw_Store_Defect(Vehicle_ID, repair_type, repair_Area, mask_zone_index, x, y, z, i, j, k, mx,
                               my, mz, errorDescription, &r));
        return r;
    }
    int32_t GetNumDefectsPerZone(BSTR* errorDescription, int32_t* theStyle, int32_t* theDay,
                                 int32_t* theMonth, int32_t* theYear, int32_t* theZone,
                                 int32_t* numDefectsRepairablePerZone,
                                 int32_t* numDefectsNotRepairablePerZone) {
        int32_t r = 0;
        Check(raw_GetNumDefectsPerZone(errorDescription, theStyle, theDay, theMonth, theYear, theZone,
                                       numDefectsRepairablePerZone, numDefectsNotRepairablePerZone, &r));
        return r;
    }
    int32_t GetVehicleCID(BSTR* errorDescription, int32_t* anID, int32_t* theCID, int32_t* VehicleStyle,
                          int32_t* VehicleColor, int32_t* FiducialsArchivePosition) {
        int32_t r = 0;
        Check(raw_GetVehicleCID(errorDescription, anID, theCID, VehicleStyle, VehicleColor,
                                FiducialsArchivePosition, &r));
        return r;
    }
    int32_t GetVehicleID(BSTR* errorDescription, int32_t* aCID, int32_t* theID, int32_t* VehicleStyle,
                         int32_t* VehicleColor, int32_t* FiducialsArchivePosition) {
        int32_t r = 0;
        Check(raw_GetVehicleID(errorDescription, aCID, theID, VehicleStyle, VehicleColor,
                               FiducialsArchivePosition, &r));
        return r;
    }
    int32_t GetVehicleDefectsCID(BSTR* errorDescription, int32_t* theCID, int32_t* numDefects) {
        int32_t r = 0;
        Check(raw_GetVehicleDefectsCID(errorDescription, theCID, numDefects, &r));
        return r;
    }
    int32_t GetVehicleDefectsID(BSTR* errorDescription, int32_t* theID, int32_t* numDefects) {
        int32_t r = 0;
        Check(raw_GetVehicleDefectsID(errorDescription, theID, numDefects, &r));
        return r;
    }
    int32_t GetNextID(BSTR* errorDescription, int32_t* theID, int32_t* theNextID) {
        int32_t r = 0;
        Check(raw_GetNextID(errorDescription, theID, theNextID, &r));
        return r;
    }
    int32_t GetPreviousID(BSTR* errorDescription, int32_t* theID, int32_t* thePreviousID) {
        int32_t r = 0;
        Check(raw_GetPreviousID(errorDescription, theID, thePreviousID, &r));
        return r;
    }
    int32_t GetVehicleDefectData(BSTR* errorDescription, int32_t* defectNumber, double* PositionX,
                                 double* PositionY, double* PositionZ, double* NormalX, double* NormalY,
                                 double* NormalZ, double* MaskEdgeX, double* MaskEdgeY, double* MaskEdgeZ,
                                 int32_t* RepairType) {
        int32_t r = 0;
        Check(raw_GetVehicleDefectData(errorDescription, defectNumber, PositionX, PositionY, PositionZ,
                                       NormalX, NormalY, NormalZ, MaskEdgeX, MaskEdgeY, MaskEdgeZ, RepairType,
                                       &r));
        return r;
    }
    _variant_t Delete_Vehicle_ID(BSTR* errorDescription, int32_t* theID) {
        _variant_t out;
        Check(raw_Delete_Vehicle_ID(errorDescription, theID, out.GetAddress()));
        return out;
    }
    int32_t GetNumVehicles(BSTR* errorDescription, int32_t* theStyle, int32_t* theDay, int32_t* theMonth,
                           int32_t* theYear, int32_t* numVehicles) {
        int32_t r = 0;
        Check(raw_GetNumVehicles(errorDescription, theStyle, theDay, theMonth, theYear, numVehicles, &r));
        return r;
    }
    void FillFields(ado::Recordset** rs) { Check(raw_FillFields(rs)); }
    int32_t Commit_Defects(BSTR* errorDescription) {
        int32_t r = 0;
        Check(raw_Commit_Defects(errorDescription, &r));
        return r;
    }
    _variant_t getCountsFromDatabase1(BSTR* errorDescription, int32_t* theDay, int32_t* theMonth,
                                      int32_t* theYear) {
        _variant_t out;
        Check(raw_getCountsFromDatabase1(errorDescription, theDay, theMonth, theYear, out.GetAddress()));
        return out;
    }
    _variant_t getCount1(int32_t* Shift, int32_t* VehicleStyle, int32_t* zoneIndex) {
        _variant_t out;
        Check(raw_getCount1(Shift, VehicleStyle, zoneIndex, out.GetAddress()));
        return out;
    }
    _variant_t getCountsFromDatabase3(BSTR* errorDescription, int32_t* theDay, int32_t* theMonth,
                                      int32_t* theYear) {
        _variant_t out;
        Check(raw_getCountsFromDatabase3(errorDescription, theDay, theMonth, theYear, out.GetAddress()));
        return out;
    }
    _variant_t getCount3(int32_t* theShift, int32_t* theStyle) {
        _variant_t out;
        Check(raw_getCount3(theShift, theStyle, out.GetAddress()));
        return out;
    }

protected:
    ~_WorkingDB() = default;

private:
    void Check(HRESULT hr) {
        if (FAILED(hr))
            _com_issue_errorex(hr, this, iid);
    }
};
