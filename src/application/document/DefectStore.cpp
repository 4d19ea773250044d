// Storing the current vehicle with its scanner-band and tool-area defects in the vehicle database
// through the shared WorkingDB object, and deleting a stored vehicle again.
#include "document/ComponentObjects.h"
#include "document/VarnoluxDoc.h"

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

// What Store_Defect takes of one defect, copied before the store starts pumping events.
struct StoredDefect {
    int32_t repairType = 0;
    double area = 0.0;
    int32_t zone = 0;
    double x = 0, y = 0, z = 0;
    double i = 0, j = 0, k = 0;
    double mx = 0, my = 0, mz = 0;
};

// The defects of the scanner band and the tool area in list order. Points of defects that missed
// the body carry the processing steps' marker and are stored as they are.
std::vector<StoredDefect> PlacedDefects(const DefectBlock& block) {
    std::vector<StoredDefect> out;
    const int n = block.defects.GetSize();
    if (n == 0 || !block.records || !block.points || !block.normals)
        return out;
    for (int d = 0; d < n; ++d) {
        const DefectProcessRecord& record = block.records[d];
        if (record.defectClass != kScannerBandClass && record.defectClass != kToolAreaClass)
            continue;
        const auto* defect = static_cast<const QvtDefectRecord*>(block.defects[d]);
        StoredDefect s;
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
    const CString databasePath = VehicleDatabasePath();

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
    if (!WorkingDBCreated)
        return 0;

    // Held for the whole store: a document closed inside the pump releases the shared pointer.
    _WorkingDBPtr db = WorkingDBObject;
    storingDefects_ = true;
    afx::ScopeExit busy([this] { storingDefects_ = false; });

    int32_t r = CallDatabase([&] {
        _bstr_t file(afx::NativePath(databasePath).str());
        return db->Open_Database(file.InOut(), DatabaseErrorText.InOut());
    });
    if (r != 0) {
        CString text;
        text.Format("Error (2) opening database.\nError description:%s\n\nError number: %d",
                    ErrorText().c_str(), r);
        AddToLog(text, 1);
        AfxMessageBox(text, MB_ICONERROR);
        return 0;
    }

    // Everything the store writes is taken now; events handled between two defects may replace
    // the document's defects and vehicle.
    const std::vector<StoredDefect> defects = PlacedDefects(CurrentDefects);
    int32_t repairable = 0;
    int32_t notRepairable = 0;
    for (const StoredDefect& d : defects)
        ++(d.repairType == kToolAreaRepairType ? repairable : notRepairable);

    int32_t cid = CurrentVehicle.cid;
    CurrentVehicle.vehicleId = 0;
    int32_t color = CurrentVehicle.colorNumber;
    int32_t style = CurrentVehicle.bodyStyle;

    CString archivePath;
    GetFiducialArchivePath(archivePath);
    int32_t archivePosition = AppendFiducialArchiveEntry(cid, archivePath);

    int32_t vehicleId = 0;
    r = CallDatabase([&] {
        int32_t processState = 0, finishType = 0, options = 0, booth = 0;
        VARIANT_BOOL isReRun = VARIANT_FALSE;
        return db->Store_Vehicle(&cid, &processState, &color, &repairable, &notRepairable, &finishType,
                                 &options, &style, &booth, &isReRun, &vehicleId, &archivePosition,
                                 DatabaseErrorText.InOut());
    });
    StoredDefectCount = 0;
    if (r != 0) {
        // Without a vehicle row there is no key to store the defects under: the store stops here.
        CString text;
        text.Format("Could not create a new vehicle.\n\n%s\n\nError number: %d", ErrorText().c_str(), r);
        AddToLog(text, 1);
        return 0;
    }
    CurrentVehicle.vehicleId = vehicleId;

    for (StoredDefect d : defects) {
        int32_t id = vehicleId;
        bool threw = true;
        const int32_t number = CallDatabase([&] {
            db->Store_Defect(&id, &d.repairType, &d.area, &d.zone, &d.x, &d.y, &d.z, &d.i, &d.j, &d.k, &d.mx,
                             &d.my, &d.mz, DatabaseErrorText.InOut());
            threw = false;
            return int32_t{0};
        });
        if (!threw) {
            ++StoredDefectCount;
        } else {
            CString text;
            text.Format("Could not store a defect.\n%s\n\nError number: %d", ErrorText().c_str(), number);
            AddToLog(text, 1);
        }
        afx::Ui().PumpPendingEvents();
    }

    r = CallDatabase([&] { return db->Commit_Defects(DatabaseErrorText.InOut()); });
    if (r != 0) {
        CString text;
        text.Format("Could not commit defects.\n%s\n\nError number: %d", ErrorText().c_str(), r);
        AddToLog(text, 1);
    }

    // Without an answer the line is written without the time.
    _bstr_t dateTime;
    CallDatabase(
        [&] {
            _bstr_t text("");
            db->Get_Date_Time(text.InOut());
            dateTime = text;
            return int32_t{0};
        },
        OnComFailure::Ignore);
    CString line;
    line.Format("DATE AND TIME:  %s", dateTime.str().c_str());
    AddToLog(line, 1);
    line.Format("ID: %d    CID: %d", vehicleId, cid);
    AddToLog(line, 1);
    line.Format("%d defects were stored into the database.", StoredDefectCount);
    AddToLog(line, 1);

    r = CallDatabase([&] { return db->Close_Database(DatabaseErrorText.InOut()); });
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
    }

    CallDatabase([&] { return db->Close_Database(DatabaseErrorText.InOut()); }, OnComFailure::Ignore);
    return 0;
}
