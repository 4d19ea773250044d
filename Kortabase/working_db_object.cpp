#include "working_db_object.h"

#include "server_module.h"

#include "ado/ado_error.h"
#include "com/bstr.h"
#include "com/error.h"

#include <exception>
#include <new>
#include <string>

namespace kortabase {
namespace {

template <class... P>
bool AnyNull(P*... p) {
    return ((p == nullptr) || ...);
}

// Runs a database method on the caller's error text and writes the text back only when the method set a
// new one, so a successful call leaves the caller's string untouched.
template <class F>
int32_t WithErrorText(BSTR* errorDescription, F&& method) {
    std::string text = com::BstrToString(*errorDescription);
    const std::string before = text;
    const int32_t r = method(text);
    if (text != before)
        com::ReplaceBstr(errorDescription, text);
    return r;
}

// A Variant result: the 16-bit integer 0 on success, else the 32-bit error number.
void SetStatusVariant(VARIANT* result, int32_t status) {
    VariantClear(result);
    if (status == 0) {
        result->vt = VT_I2;
        result->iVal = 0;
    } else {
        result->vt = VT_I4;
        result->lVal = status;
    }
}

HRESULT HResultOf(const ado::Error& e) {
    return e.number() < 0 ? e.number() : HRESULT_FROM_RUNTIME_ERROR(e.number());
}

// Keeps every exception inside the component: a method that throws fails its call with error information.
template <class F>
HRESULT Guarded(F&& body) {
    try {
        return body();
    } catch (const ado::Error& e) {
        return com::ReportError(HResultOf(e), e.description());
    } catch (const std::bad_alloc&) {
        return com::ReportError(E_OUTOFMEMORY, "Out of memory.");
    } catch (const std::exception& e) {
        return com::ReportError(E_FAIL, e.what());
    }
}

} // namespace

WorkingDBObject::WorkingDBObject() {
    Module().Lock();
    db_.SetPictureFolder(LibraryFolder());
}

WorkingDBObject::~WorkingDBObject() {
    Module().Unlock();
}

HRESULT WorkingDBObject::raw_Open_Database(BSTR* mdbFileName, BSTR* errorDescription, int32_t* result) {
    if (AnyNull(mdbFileName, errorDescription, result))
        return E_POINTER;
    return Guarded([&] {
        const std::string path = com::BstrToString(*mdbFileName);
        *result = WithErrorText(errorDescription, [&](std::string& e) { return db_.OpenDatabase(path, e); });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_Close_Database(BSTR* errorDescription, int32_t* result) {
    if (AnyNull(errorDescription, result))
        return E_POINTER;
    return Guarded([&] {
        *result = WithErrorText(errorDescription, [&](std::string& e) { return db_.CloseDatabase(e); });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_Get_Date_Time(BSTR* dateTime, VARIANT* result) {
    if (AnyNull(dateTime, result))
        return E_POINTER;
    return Guarded([&] {
        com::ReplaceBstr(dateTime, LocalDateTimeText());
        VariantClear(result);
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_Store_Vehicle(int32_t* Vehicle_CID, int32_t* ProcessState, int32_t* VehicleColor,
                                           int32_t* NumRepairableDefects, int32_t* NumNonRepairableDefects,
                                           int32_t* VehicleFinishType, int32_t* VehicleOptions,
                                           int32_t* VehicleStyle, int32_t* BoothNumber, VARIANT_BOOL* IsReRun,
                                           int32_t* VehicleID, int32_t* FiducialsArchivePosition,
                                           BSTR* errorDescription, int32_t* result) {
    if (AnyNull(Vehicle_CID, ProcessState, VehicleColor, NumRepairableDefects, NumNonRepairableDefects,
                VehicleFinishType, VehicleOptions, VehicleStyle, BoothNumber, IsReRun, VehicleID,
                FiducialsArchivePosition, errorDescription, result))
        return E_POINTER;
    return Guarded([&] {
        VehicleData v{*Vehicle_CID,
                      *ProcessState,
                      *VehicleColor,
                      *NumRepairableDefects,
                      *NumNonRepairableDefects,
                      *VehicleFinishType,
                      *VehicleOptions,
                      *VehicleStyle,
                      *BoothNumber,
                      *IsReRun != 0,
                      *FiducialsArchivePosition};
        *result = WithErrorText(errorDescription,
                                [&](std::string& e) { return db_.StoreVehicle(v, *VehicleID, e); });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_Store_Defect(int32_t* Vehicle_ID, int32_t* repair_type, double* repair_Area,
                                          int32_t* mask_zone_index, double* x, double* y, double* z,
                                          double* i, double* j, double* k, double* mx, double* my, double* mz,
                                          BSTR* errorDescription, int32_t* result) {
    if (AnyNull(Vehicle_ID, repair_type, repair_Area, mask_zone_index, x, y, z, i, j, k, mx, my, mz,
                errorDescription, result))
        return E_POINTER;
    return Guarded([&] {
        db_.StoreDefect(DefectData{*Vehicle_ID, *repair_type, *repair_Area, *mask_zone_index, *x, *y, *z, *i,
                                   *j, *k, *mx, *my, *mz});
        *result = 0;
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetNumDefectsPerZone(BSTR* errorDescription, int32_t* theStyle, int32_t* theDay,
                                                  int32_t* theMonth, int32_t* theYear, int32_t* theZone,
                                                  int32_t* numDefectsRepairablePerZone,
                                                  int32_t* numDefectsNotRepairablePerZone, int32_t* result) {
    if (AnyNull(errorDescription, theStyle, theDay, theMonth, theYear, theZone, numDefectsRepairablePerZone,
                numDefectsNotRepairablePerZone, result))
        return E_POINTER;
    return Guarded([&] {
        *result = WithErrorText(errorDescription, [&](std::string& e) {
            return db_.GetNumDefectsPerZone(e, *theStyle, *theDay, *theMonth, *theYear, *theZone,
                                            *numDefectsRepairablePerZone, *numDefectsNotRepairablePerZone);
        });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetVehicleCID(BSTR* errorDescription, int32_t* anID, int32_t* theCID,
                                           int32_t* VehicleStyle, int32_t* VehicleColor,
                                           int32_t* FiducialsArchivePosition, int32_t* result) {
    if (AnyNull(errorDescription, anID, theCID, VehicleStyle, VehicleColor, FiducialsArchivePosition, result))
        return E_POINTER;
    return Guarded([&] {
        VehicleSummary s{*VehicleStyle, *VehicleColor, *FiducialsArchivePosition};
        *result = WithErrorText(errorDescription,
                                [&](std::string& e) { return db_.GetVehicleCID(e, *anID, *theCID, s); });
        *VehicleStyle = s.style, *VehicleColor = s.color, *FiducialsArchivePosition = s.archivePosition;
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetVehicleID(BSTR* errorDescription, int32_t* aCID, int32_t* theID,
                                          int32_t* VehicleStyle, int32_t* VehicleColor,
                                          int32_t* FiducialsArchivePosition, int32_t* result) {
    if (AnyNull(errorDescription, aCID, theID, VehicleStyle, VehicleColor, FiducialsArchivePosition, result))
        return E_POINTER;
    return Guarded([&] {
        VehicleSummary s{*VehicleStyle, *VehicleColor, *FiducialsArchivePosition};
        *result = WithErrorText(errorDescription,
                                [&](std::string& e) { return db_.GetVehicleID(e, *aCID, *theID, s); });
        *VehicleStyle = s.style, *VehicleColor = s.color, *FiducialsArchivePosition = s.archivePosition;
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetVehicleDefectsCID(BSTR* errorDescription, int32_t* theCID,
                                                  int32_t* numDefects, int32_t* result) {
    if (AnyNull(errorDescription, theCID, numDefects, result))
        return E_POINTER;
    return Guarded([&] {
        *result = WithErrorText(errorDescription, [&](std::string& e) {
            return db_.GetVehicleDefectsCID(e, *theCID, *numDefects);
        });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetVehicleDefectsID(BSTR* errorDescription, int32_t* theID, int32_t* numDefects,
                                                 int32_t* result) {
    if (AnyNull(errorDescription, theID, numDefects, result))
        return E_POINTER;
    return Guarded([&] {
        *result = WithErrorText(errorDescription, [&](std::string& e) {
            return db_.GetVehicleDefectsID(e, *theID, *numDefects);
        });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetNextID(BSTR* errorDescription, int32_t* theID, int32_t* theNextID,
                                       int32_t* result) {
    if (AnyNull(errorDescription, theID, theNextID, result))
        return E_POINTER;
    return Guarded([&] {
        *result = WithErrorText(errorDescription,
                                [&](std::string& e) { return db_.GetNextID(e, *theID, *theNextID); });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetPreviousID(BSTR* errorDescription, int32_t* theID, int32_t* thePreviousID,
                                           int32_t* result) {
    if (AnyNull(errorDescription, theID, thePreviousID, result))
        return E_POINTER;
    return Guarded([&] {
        *result = WithErrorText(errorDescription,
                                [&](std::string& e) { return db_.GetPreviousID(e, *theID, *thePreviousID); });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetVehicleDefectData(BSTR* errorDescription, int32_t* defectNumber,
                                                  double* PositionX, double* PositionY, double* PositionZ,
                                                  double* NormalX, double* NormalY, double* NormalZ,
                                                  double* MaskEdgeX, double* MaskEdgeY, double* MaskEdgeZ,
                                                  int32_t* RepairType, int32_t* result) {
    if (AnyNull(errorDescription, defectNumber, PositionX, PositionY, PositionZ, NormalX, NormalY, NormalZ,
                MaskEdgeX, MaskEdgeY, MaskEdgeZ, RepairType, result))
        return E_POINTER;
    return Guarded([&] {
        DefectSlot d;
        *result = WithErrorText(
            errorDescription, [&](std::string& e) { return db_.GetVehicleDefectData(e, *defectNumber, d); });
        if (*result == 0) {
            *PositionX = d.x, *PositionY = d.y, *PositionZ = d.z;
            *NormalX = d.i, *NormalY = d.j, *NormalZ = d.k;
            *MaskEdgeX = d.mx, *MaskEdgeY = d.my, *MaskEdgeZ = d.mz;
            *RepairType = d.repairType;
        }
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_Delete_Vehicle_ID(BSTR* errorDescription, int32_t* theID, VARIANT* result) {
    if (AnyNull(errorDescription, theID, result))
        return E_POINTER;
    return Guarded([&] {
        SetStatusVariant(result, WithErrorText(errorDescription, [&](std::string& e) {
                             return db_.DeleteVehicleID(e, *theID);
                         }));
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_GetNumVehicles(BSTR* errorDescription, int32_t* theStyle, int32_t* theDay,
                                            int32_t* theMonth, int32_t* theYear, int32_t* numVehicles,
                                            int32_t* result) {
    if (AnyNull(errorDescription, theStyle, theDay, theMonth, theYear, numVehicles, result))
        return E_POINTER;
    return Guarded([&] {
        *result = WithErrorText(errorDescription, [&](std::string& e) {
            return db_.GetNumVehicles(e, *theStyle, *theDay, *theMonth, *theYear, *numVehicles);
        });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_FillFields(ado::Recordset** rs) {
    if (AnyNull(rs) || !*rs)
        return E_POINTER;
    return Guarded([&] {
        db_.FillFields(**rs);
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_Commit_Defects(BSTR* errorDescription, int32_t* result) {
    if (AnyNull(errorDescription, result))
        return E_POINTER;
    return Guarded([&] {
        *result = WithErrorText(errorDescription, [&](std::string& e) { return db_.CommitDefects(e); });
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_getCountsFromDatabase1(BSTR* errorDescription, int32_t* theDay,
                                                    int32_t* theMonth, int32_t* theYear, VARIANT* result) {
    if (AnyNull(errorDescription, theDay, theMonth, theYear, result))
        return E_POINTER;
    return Guarded([&] {
        SetStatusVariant(result, WithErrorText(errorDescription, [&](std::string& e) {
                             return db_.GetCountsFromDatabase1(e, *theDay, *theMonth, *theYear);
                         }));
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_getCount1(int32_t* Shift, int32_t* VehicleStyle, int32_t* zoneIndex,
                                       VARIANT* result) {
    if (AnyNull(Shift, VehicleStyle, zoneIndex, result))
        return E_POINTER;
    return Guarded([&] {
        const int32_t n = db_.GetCount1(*Shift, *VehicleStyle, *zoneIndex);
        VariantClear(result);
        result->vt = VT_I4;
        result->lVal = n;
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_getCountsFromDatabase3(BSTR* errorDescription, int32_t* theDay,
                                                    int32_t* theMonth, int32_t* theYear, VARIANT* result) {
    if (AnyNull(errorDescription, theDay, theMonth, theYear, result))
        return E_POINTER;
    return Guarded([&] {
        SetStatusVariant(result, WithErrorText(errorDescription, [&](std::string& e) {
                             return db_.GetCountsFromDatabase3(e, *theDay, *theMonth, *theYear);
                         }));
        return S_OK;
    });
}

HRESULT WorkingDBObject::raw_getCount3(int32_t* theShift, int32_t* theStyle, VARIANT* result) {
    if (AnyNull(theShift, theStyle, result))
        return E_POINTER;
    return Guarded([&] {
        const int32_t n = db_.GetCount3(*theShift, *theStyle);
        VariantClear(result);
        result->vt = VT_I4;
        result->lVal = n;
        return S_OK;
    });
}

} // namespace kortabase
