// The scan-complete sequence: fiducial test, defect fetch, the two processing steps, storing,
// re-arming and the optional sensor image; and the one-shot image command.
#include "document/VarnoluxDoc.h"

#include "document/LineConnection.h"

#include "qvtlink/QvtLink.h"

#include "afx/ScopeExit.h"
#include "afx/UiServices.h"

#include <utility>

namespace {

void Log(CVarnoluxDoc& doc, const char* text) {
    doc.AddToLog(text, 1);
}

void InvalidateAllViews(CVarnoluxDoc& doc) {
    doc.CadOverlayStale = 1;
    ++doc.CadRevision;
    doc.InvalidateCadViews();
    doc.InvalidateMaskViews();
    doc.InvalidateBitmapViews();
}

} // namespace

void CVarnoluxDoc::OnScanComplete() {
    RunScanStep(WM_QVT_SCAN_COMPLETE, &CVarnoluxDoc::RunScanComplete);
}

void CVarnoluxDoc::RunScanStep(UINT message, void (CVarnoluxDoc::*step)()) {
    if (DeferWhileScanBusy(message))
        return;
    if (lineStopped_) {
        AddToLog(message == WM_QVT_SCAN_START ? "The line is stopped: the scan start is not processed."
                                              : "The line is stopped: the scan is not processed.",
                 1);
        return;
    }
    {
        // A box of the step holds nothing: the line goes on while it stands.
        const afx::NoticeBoxes notices;
        // The step's lines reach the log page together when it ends.
        const LogBatch lines(*this);
        ++scanBusy_;
        afx::ScopeExit busy([this] { --scanBusy_; });
        (this->*step)();
    }
    if (closedDuringScanStep_)
        NameVehicleNoLongerProcessed();
    StopLineIfRequested();
    RunDeferredScanMessages();
}

void CVarnoluxDoc::RunScanComplete() {
    // The sequence owns the scan's vehicle: it is spooled or stored, or named with the reason.
    document::ServedVehicle vehicle = std::move(servedVehicle_);
    // The PLC's data serve this scan alone.
    const bool vehicleData = std::exchange(CurrentVehicle.valid, 0) != 0;
    if (vehicle && vehicle.Cid() != CurrentVehicle.cid) {
        // A test command replaced the vehicle data meanwhile: the served vehicle is not what is processed.
        vehicle.NotStored();
    }
    if (Certified == 0) {
        vehicle.NotStored();
        return;
    }
    Log(*this, "Scanner processing complete.");
    if (ProcessScan(vehicle, vehicleData))
        FetchSensorImageAfterScan();
    RefreshLogViews();
    Log(*this, "-----------------------------------------------------------");
}

bool CVarnoluxDoc::ProcessScan(document::ServedVehicle& vehicle, bool vehicleData) {
    if (!vehicleData) {
        Log(*this, "--------------------------------------------------------------");
        Log(*this, "The scanner has new defects.  However, no vehicle information has been obtained, so the "
                   "defects will be ignored.");
        vehicle.NotStored();
        ArmQvt();
        return false;
    }
    // A style the document does not have has no CAD data and no masks to process against.
    const int style = CurrentVehicle.bodyStyle - 1;
    if (style < 0 || style >= StyleCount) {
        CString line;
        line.Format("***** Error: Body style %d from the PLC is not in this document.  The defects will be "
                    "ignored. *****",
                    CurrentVehicle.bodyStyle);
        Log(*this, line);
        vehicle.NotStored();
        ArmQvt();
        return false;
    }
    const int fiducials = TestFiducials(FALSE);
    if (fiducials == 0) {
        Log(*this, "********* Fiducial tests FAILED");
        vehicle.NotStored();
        InvalidateAllViews(*this);
        ArmQvt();
        return false;
    }
    CurrentStyle = style;
    if (fiducials == 1)
        Log(*this, "********* Fiducial tests Succeded");
    ClearDefects();
    Log(*this, "Getting defects from QVT");
    if (GetQvtDefects() == 0) {
        // Without the scan's defect list the vehicle would be stored as free of defects.
        CString line;
        line.Format(
            "***** Error: The defects of vehicle CID %d could not be read from QVT.  The vehicle is not "
            "stored. *****",
            CurrentVehicle.cid);
        if (vehicle)
            vehicle.Named(line);
        else
            Log(*this, line);
        InvalidateAllViews(*this);
        ArmQvt();
        return false;
    }
    Log(*this, "Processing defects through mask");
    ProcessDefectsStep1();
    if (GetDefectImagesOn != 0)
        GetDefectImages();
    Log(*this, "Calculating defect 3D point and normals.");
    ProcessDefectsStep2();
    InvalidateAllViews(*this);
    afx::Ui().PumpPendingEvents();
    StoreDefects(std::move(vehicle));
    ArmQvt();
    return true;
}

void CVarnoluxDoc::FetchSensorImageAfterScan() {
    if (GetSensorImagesOn != 0 || GetImageAfterNextScan != 0) {
        CString line;
        line.Format("Getting image from QVT - Sensor %d", CurrentSensor);
        Log(*this, line);
        for (int i = 0; i < 10; ++i) {
            afx::Ui().Sleep(50);
            afx::Ui().PumpPendingEvents();
        }
        if (GetQvtSensorImage() != 0) {
            SensorImageLive.fill(0);
            SensorImageLive[CurrentSensor] = 1;
            DeleteVehicleFromDatabase(CurrentVehicle.vehicleId);
        }
        GetImageAfterNextScan = 0;
    }
    ++VehiclesProcessed;
    CString line;
    line.Format("Vehicles processed since startup: %d", VehiclesProcessed);
    Log(*this, line);
}

bool CVarnoluxDoc::DeferWhileScanBusy(UINT message) {
    // A scan waits for a running scan step, for mask work, which it must not classify against, and
    // while the program decides whether it closes.
    if (scanBusy_ == 0 && maskWork_ == 0 && !lineHeld_)
        return false;
    deferredScanMessages_.push_back(message);
    return true;
}

void CVarnoluxDoc::RunDeferredScanMessages() {
    while (scanBusy_ == 0 && maskWork_ == 0 && !lineHeld_ && !deferredScanMessages_.empty()) {
        const UINT message = deferredScanMessages_.front();
        deferredScanMessages_.pop_front();
        if (message == WM_QVT_SCAN_START)
            OnScanStart();
        else if (message == WM_QVT_SCAN_COMPLETE)
            OnScanComplete();
        else if (message == WM_QVT_CONNECTION_LOST)
            OnQvtConnectionLost();
        else
            OnQvtReconnect();
    }
}

void CVarnoluxDoc::OnGetImageAfterNextScan() {
    GetImageAfterNextScan = GetImageAfterNextScan == 0 ? 1 : 0;
}

document::CommandState CVarnoluxDoc::OnUpdateGetImageAfterNextScan() const {
    return {QVTIsConnected() != 0 && GetSensorImagesOn == 0, GetImageAfterNextScan != 0};
}
