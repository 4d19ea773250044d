// Storing the current vehicle with its scanner-band and tool-area defects in the vehicle database
// through the shared WorkingDB object, and deleting a stored vehicle again.
#include "document/ComponentObjects.h"
#include "document/VarnoluxDoc.h"
#include "document/WaitingVehicles.h"

#include "afx/NativePath.h"
#include "afx/ProfileSettings.h"
#include "afx/ScopeExit.h"
#include "afx/UiServices.h"
#include "qvtlink/QvtLink.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace document;

namespace {

constexpr int kScannerBandClass = 2;
constexpr int kToolAreaClass = 3;
constexpr int32_t kScannerBandRepairType = 3;
constexpr int32_t kToolAreaRepairType = 4;

// The defects of the scanner band and the tool area in list order. Points of defects that missed
// the body carry the processing steps' marker and are stored as they are.
std::vector<SpooledDefect> PlacedDefects(const DefectBlock& block) {
    std::vector<SpooledDefect> out;
    const int n = block.defects.GetSize();
    if (n == 0 || !block.records || !block.points || !block.normals)
        return out;
    for (int d = 0; d < n; ++d) {
        const DefectProcessRecord& record = block.records[d];
        if (record.defectClass != kScannerBandClass && record.defectClass != kToolAreaClass)
            continue;
        const auto* defect = static_cast<const QvtDefectRecord*>(block.defects[d]);
        SpooledDefect s;
        s.repairType = record.defectClass == kToolAreaClass ? kToolAreaRepairType : kScannerBandRepairType;
        s.area = defect ? double(defect->XExtent) * double(defect->YExtent) : 0.0;
        s.zone = record.zone;
        const IwVector3d& p = block.points[d];
        const IwVector3d& v = block.normals[d];
        s.x = p.x;
        s.y = p.y;
        s.z = p.z;
        s.i = v.x;
        s.j = v.y;
        s.k = v.z;
        s.mx = record.edgePoint.x;
        s.my = record.edgePoint.y;
        s.mz = record.edgePoint.z;
        out.push_back(s);
    }
    return out;
}

enum class OnComFailure { Record, Ignore };

// One call of the database object; call returns the call's result. A call that fails at the COM
// level is handled as a database error: its HRESULT is the result and, when recorded, its
// description the error text.
template <class Call>
int32_t CallDatabase(Call&& call, OnComFailure onFailure = OnComFailure::Record) {
    try {
        return call();
    } catch (const _com_error& e) {
        if (onFailure == OnComFailure::Record)
            DatabaseErrorText = _bstr_t(e.Description().empty() ? e.ErrorMessage() : e.Description());
        return e.Error();
    }
}

void WriteFailureFlag(int value) {
    afx::Profile().WriteProfileInt(afx::kProfileSection, "DatabaseFailureFlag", value);
}

std::string ErrorText() {
    return DatabaseErrorText.str();
}

} // namespace

int CVarnoluxDoc::StoreDefectsInDatabase() {
    return StoreDefects({});
}

int CVarnoluxDoc::StoreDefects(document::ServedVehicle served) {
    // A box of the store holds nothing: the line goes on while it stands.
    const afx::NoticeBoxes notices;
    if (storingDefects_) {
        // Runs inside the pump of this document's own store, whose defect copies and vehicle
        // stay as they are; the outer store goes on.
        AddToLog("The defects were not stored: a store of this document is still running.", 1);
        return 0;
    }
    if (CurrentDefects.step1Done == 0 || CurrentDefects.step2Done == 0) {
        AfxMessageBox(
            "You can not store defects until they have been processed.\nWhenever you get, make, or "
            "modify defects, you must process them.  \nSee Mask window and BMP window \nfor process "
            "buttons (steps one and two).",
            MB_ICONQUESTION);
        return 0;
    }

    EnsureWorkingDB();
    WriteFailureFlag(1);

    storingDefects_ = true;
    afx::ScopeExit busy([this] { storingDefects_ = false; });

    // Everything the store writes is taken now; events handled between two defects may replace
    // the document's defects and vehicle.
    SpooledVehicle vehicle;
    vehicle.defects = PlacedDefects(CurrentDefects);
    for (const SpooledDefect& d : vehicle.defects)
        ++(d.repairType == kToolAreaRepairType ? vehicle.repairable : vehicle.notRepairable);
    vehicle.cid = CurrentVehicle.cid;
    vehicle.color = CurrentVehicle.colorNumber;
    vehicle.style = CurrentVehicle.bodyStyle;
    CurrentVehicle.vehicleId = 0;
    const int32_t cid = vehicle.cid;

    CString archivePath;
    GetFiducialArchivePath(archivePath);
    vehicle.archivePosition = AppendFiducialArchiveEntry(cid, archivePath);

    // The vehicle joins the waiting vehicles, kept beside the database, and is stored after those
    // before it; when the database does not take it, it waits there and nothing of it is lost.
    const StoreResult stored = StoreInLineOrder(std::move(vehicle), std::move(served),
                                                [this](const CString& line) { AddToLog(line, 1); });
    StoredDefectCount = stored.storedDefects;
    if (!stored.stored)
        return 0;
    const int32_t vehicleId = stored.vehicleId;
    CurrentVehicle.vehicleId = vehicleId;
    _WorkingDBPtr db = WorkingDBObject;

    // Without an answer the line is written without the time.
    _bstr_t dateTime;
    if (db) {
        CallDatabase(
            [&] {
                _bstr_t text("");
                db->Get_Date_Time(text.InOut());
                dateTime = text;
                return int32_t{0};
            },
            OnComFailure::Ignore);
    }
    CString line;
    line.Format("DATE AND TIME:  %s", dateTime.str().c_str());
    AddToLog(line, 1);
    line.Format("ID: %d    CID: %d", vehicleId, cid);
    AddToLog(line, 1);
    line.Format("%d defects were stored into the database.", StoredDefectCount);
    AddToLog(line, 1);

    int32_t r = db ? CallDatabase([&] { return db->Close_Database(DatabaseErrorText.InOut()); }) : 0;
    WriteFailureFlag(0);
    if (r != 0) {
        CString text;
        text.Format("Error closing database. \n\n%s\n\nError number: %d", ErrorText().c_str(), r);
        AfxMessageBox(text, MB_ICONERROR);
        return 0;
    }
    return 1;
}

int CVarnoluxDoc::DeleteVehicleFromDatabase(int vehicleId) {
    EnsureWorkingDB();
    if (!WorkingDBCreated)
        return 0;
    _WorkingDBPtr db = WorkingDBObject;

    // The object keeps the database that the store opened; an empty path opens nothing new.
    int32_t r = CallDatabase([&] {
        _bstr_t none("");
        return db->Open_Database(none.InOut(), DatabaseErrorText.InOut());
    });
    if (r != 0) {
        CString text;
        text.Format("Error (1) opening database.\nError description:%s\n\nError number: %d",
                    ErrorText().c_str(), r);
        AddToLog(text, 1);
        AfxMessageBox(text, MB_ICONERROR);
        return 0;
    }

    int32_t id = vehicleId;
    r = CallDatabase([&] { return db->Delete_Vehicle_ID(DatabaseErrorText.InOut(), &id).ToI4(); });
    if (r != 0) {
        CString text;
        text.Format("Could not delete vehicle %d.\n%s\n\nError number: %d", vehicleId, ErrorText().c_str(),
                    r);
        AddToLog(text, 1);
    } else {
        ForgetStoredVehicle(vehicleId);
    }

    CallDatabase([&] { return db->Close_Database(DatabaseErrorText.InOut()); }, OnComFailure::Ignore);
    return 0;
}
