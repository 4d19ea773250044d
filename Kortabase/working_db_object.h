// The WorkingDB component object: the _WorkingDB interface over one VehicleDatabase.
#pragma once

#include "kortabase/vehicle_database.h"

#include "com/ref_counted.h"
#include "kortabase/working_db.h"

#include <atomic>

namespace kortabase {

class WorkingDBObject final : public com::RefCounted<_WorkingDB> {
public:
    WorkingDBObject();

    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(const IID& riid, char16_t** names, uint32_t count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID member, const IID& riid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) override;

    HRESULT raw_Open_Database(BSTR* mdbFileName, BSTR* errorDescription, int32_t* result) override;
    HRESULT raw_Close_Database(BSTR* errorDescription, int32_t* result) override;
    HRESULT raw_Get_Date_Time(BSTR* dateTime, VARIANT* result) override;
    HRESULT raw_Store_Vehicle(int32_t* Vehicle_CID, int32_t* ProcessState, int32_t* VehicleColor,
                              int32_t* NumRepairableDefects, int32_t* NumNonRepairableDefects,
                              int32_t* VehicleFinishType, int32_t* VehicleOptions, int32_t* VehicleStyle,
                              int32_t* BoothNumber, VARIANT_BOOL* IsReRun, int32_t* VehicleID,
                              int32_t* FiducialsArchivePosition, BSTR* errorDescription,
                              int32_t* result) override;
    HRESULT raw_Store_Defect(int32_t* Vehicle_ID, int32_t* repair_type, double* repair_Area,
                             int32_t* mask_zone_index, double* x, double* y, double* z, double* i, double* j,
                             double* k, double* mx, double* my, double* mz, BSTR* errorDescription,
                             int32_t* result) override;
    HRESULT raw_GetNumDefectsPerZone(BSTR* errorDescription, int32_t* theStyle, int32_t* theDay,
                                     int32_t* theMonth, int32_t* theYear, int32_t* theZone,
                                     int32_t* numDefectsRepairablePerZone,
                                     int32_t* numDefectsNotRepairablePerZone, int32_t* result) override;
    HRESULT raw_GetVehicleCID(BSTR* errorDescription, int32_t* anID, int32_t* theCID, int32_t* VehicleStyle,
                              int32_t* VehicleColor, int32_t* FiducialsArchivePosition,
                              int32_t* result) override;
    HRESULT raw_GetVehicleID(BSTR* errorDescription, int32_t* aCID, int32_t* theID, int32_t* VehicleStyle,
                             int32_t* VehicleColor, int32_t* FiducialsArchivePosition,
                             int32_t* result) override;
    HRESULT raw_GetVehicleDefectsCID(BSTR* errorDescription, int32_t* theCID, int32_t* numDefects,
                                     int32_t* result) override;
    HRESULT raw_GetVehicleDefectsID(BSTR* errorDescription, int32_t* theID, int32_t* numDefects,
                                    int32_t* result) override;
    HRESULT raw_GetNextID(BSTR* errorDescription, int32_t* theID, int32_t* theNextID,
                          int32_t* result) override;
    HRESULT raw_GetPreviousID(BSTR* errorDescription, int32_t* theID, int32_t* thePreviousID,
                              int32_t* result) override;
    HRESULT raw_GetVehicleDefectData(BSTR* errorDescription, int32_t* defectNumber, double* PositionX,
                                     double* PositionY, double* PositionZ, double* NormalX, double* NormalY,
                                     double* NormalZ, double* MaskEdgeX, double* MaskEdgeY, double* MaskEdgeZ,
                                     int32_t* RepairType, int32_t* result) override;
    HRESULT raw_Delete_Vehicle_ID(BSTR* errorDescription, int32_t* theID, VARIANT* result) override;
    HRESULT raw_GetNumVehicles(BSTR* errorDescription, int32_t* theStyle, int32_t* theDay, int32_t* theMonth,
                               int32_t* theYear, int32_t* numVehicles, int32_t* result) override;
    HRESULT raw_FillFields(ado::Recordset** rs) override;
    HRESULT raw_Commit_Defects(BSTR* errorDescription, int32_t* result) override;
    HRESULT raw_getCountsFromDatabase1(BSTR* errorDescription, int32_t* theDay, int32_t* theMonth,
                                       int32_t* theYear, VARIANT* result) override;
    HRESULT raw_getCount1(int32_t* Shift, int32_t* VehicleStyle, int32_t* zoneIndex,
                          VARIANT* result) override;
    HRESULT raw_getCountsFromDatabase3(BSTR* errorDescription, int32_t* theDay, int32_t* theMonth,
                                       int32_t* theYear, VARIANT* result) override;
    HRESULT raw_getCount3(int32_t* theShift, int32_t* theStyle, VARIANT* result) override;

private:
    ~WorkingDBObject();

    VehicleDatabase db_;
};

} // namespace kortabase
