// Ending the line on request or after a number of vehicles, and the reconnection after the inspection
// system's connection is lost.
//
// A stop never cuts a vehicle in half: it waits for the scan step under way and for the scan-complete
// step of a vehicle whose scan started (its PLC data read), so every vehicle the PLC served is stored
// or reported lost. Scan messages that come after the stop are logged and not processed.
#include "document/VarnoluxDoc.h"

#include "document/LineConnection.h"
#include "document/VehiclesInFlight.h"

#include "qvtlink/QvtLink.h"

#include "afx/UiServices.h"

#include <algorithm>

namespace {

// Pauses between reconnection attempts: the first, then doubled up to the last.
constexpr int kFirstReconnectDelayMs = 1000;
constexpr int kLongestReconnectDelayMs = 30000;

std::intptr_t SerialOf(const CVarnoluxDoc& doc) {
    return static_cast<std::intptr_t>(doc.Serial());
}

} // namespace

void CVarnoluxDoc::RequestLineStop() {
    lineStopRequested_ = true;
    StopLineIfRequested();
}

void CVarnoluxDoc::StopLineIfRequested() {
    if (lineStopAfter_ > 0 && VehiclesProcessed >= lineStopAfter_)
        lineStopRequested_ = true;
    if (!lineStopRequested_ || scanBusy_ != 0 || CurrentVehicle.valid != 0)
        return;
    lineStopRequested_ = false;
    lineStopped_ = true;
    reconnectDelayMs_ = 0;
    if (LineOwner() != SerialOf(*this))
        return;
    SetLineOwner(0);
    if (QVTIsConnected()) {
        QVTClose();
        AddToLog("QVT connection is now closed", 1);
    }
}

void CVarnoluxDoc::OnQvtConnectionLost() {
    if (DeferWhileScanBusy(WM_QVT_CONNECTION_LOST))
        return;
    if (LineOwner() != SerialOf(*this)) {
        // Closed on purpose.
        ReportVehicleLeftByClose();
        return;
    }
    // A loss already being mended, or a message older than the standing connection.
    if (reconnectDelayMs_ != 0 || QVTIsConnected())
        return;
    ++QvtConnectionsLost;
    AddToLog("***** Error: The connection to QVT was lost *****", 1);
    if (CurrentVehicle.valid != 0) {
        // Its scan started, and its defects can no longer be fetched.
        CString line;
        line.Format("***** Error: Vehicle CID %d was being scanned when the connection to QVT was lost.  "
                    "The vehicle is not stored. *****",
                    CurrentVehicle.cid);
        AddToLog(line, 1);
        CurrentVehicle.valid = 0;
        document::ClearServedMark(servedMark_);
        servedMark_ = 0;
    }
    WriteHeldLogPage();
    StopLineIfRequested();
    if (lineStopped_)
        return;
    afx::Ui().SetPaneText(0, "The connection to QVT was lost.  Reconnecting...");
    reconnectDelayMs_ = kFirstReconnectDelayMs;
    ScheduleReconnect();
}

void CVarnoluxDoc::ReportVehicleLeftByClose() {
    if (scanBusy_ != 0) {
        closedDuringScanStep_ = true;
        return;
    }
    closedDuringScanStep_ = false;
    if (CurrentVehicle.valid == 0)
        return;
    document::ReportVehicleNotStored(servedMark_, CurrentVehicle.cid,
                                     [this](const CString& line) { AddToLog(line, 1); });
    servedMark_ = 0;
    CurrentVehicle.valid = 0;
    WriteHeldLogPage();
    StopLineIfRequested();
}

void CVarnoluxDoc::HoldLine(bool held) {
    lineHeld_ = held;
    if (!held)
        RunDeferredScanMessages();
}

int32_t CVarnoluxDoc::VehicleInScan() const {
    return CurrentVehicle.valid != 0 ? CurrentVehicle.cid : 0;
}

int32_t CVarnoluxDoc::GiveUpVehicleInScan() {
    const int32_t cid = VehicleInScan();
    CurrentVehicle.valid = 0;
    document::ClearServedMark(servedMark_);
    servedMark_ = 0;
    return cid;
}

void CVarnoluxDoc::ScheduleReconnect() {
    if (!afx::Ui().PostToMainFrameLater(static_cast<unsigned>(reconnectDelayMs_), WM_QVT_RECONNECT, 0,
                                        SerialOf(*this)))
        reconnectDelayMs_ = 0;
}

void CVarnoluxDoc::OnQvtReconnect() {
    if (DeferWhileScanBusy(WM_QVT_RECONNECT))
        return;
    if (reconnectDelayMs_ == 0 || LineOwner() != SerialOf(*this) || lineStopped_) {
        reconnectDelayMs_ = 0;
        return;
    }
    if (!QVTIsConnected() && StartQvtAtProfileAddress() != 0) {
        reconnectDelayMs_ = std::min(2 * reconnectDelayMs_, kLongestReconnectDelayMs);
        ScheduleReconnect();
        return;
    }
    reconnectDelayMs_ = 0;
    QVTSetNotifyFunc(QVT_NOTIFY_SCAN_STARTED | QVT_NOTIFY_SCAN_COMPLETE | QVT_NOTIFY_CONNECTION_LOST,
                     QvtNotifyCallback, SerialOf(*this));
    afx::Ui().SetPaneText(0, "");
    AddToLog("QVT connection is now active", 1);
    ArmQvt();
    WriteHeldLogPage();
}
