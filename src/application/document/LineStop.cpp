// Ending the line on request or after a number of vehicles, and the reconnection after the inspection
// system's connection is lost.
//
// A stop never cuts a vehicle in half: it waits for the scan step under way and for the scan-complete
// step of a vehicle whose scan started (its PLC data read), so every vehicle the PLC served is stored
// or reported lost. Scan messages that come after the stop are logged and not processed.
#include "document/VarnoluxDoc.h"

#include "document/LineConnection.h"

#include "qvtlink/QvtLink.h"

#include "afx/UiServices.h"

#include <algorithm>
#include <utility>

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
    if (!lineStopRequested_ || scanBusy_ != 0 || servedVehicle_)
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
        NameVehicleNoLongerProcessed();
        return;
    }
    // A loss already being mended, or a message older than the standing connection.
    if (reconnectDelayMs_ != 0 || QVTIsConnected())
        return;
    ++QvtConnectionsLost;
    AddToLog("***** Error: The connection to QVT was lost *****", 1);
    if (servedVehicle_) {
        // Its scan started, and its defects can no longer be fetched.
        CString line;
        line.Format("***** Error: Vehicle CID %d was being scanned when the connection to QVT was lost.  "
                    "The vehicle is not stored. *****",
                    servedVehicle_.Cid());
        servedVehicle_.Named(line);
    }
    CurrentVehicle.valid = 0;
    WriteHeldLogPage();
    StopLineIfRequested();
    if (lineStopped_)
        return;
    afx::Ui().SetPaneText(0, "The connection to QVT was lost.  Reconnecting...");
    reconnectDelayMs_ = kFirstReconnectDelayMs;
    ScheduleReconnect();
}

bool CVarnoluxDoc::EndLineAtClose() {
    if (LineOwner() != SerialOf(*this))
        return false;
    SetLineOwner(0);
    reconnectDelayMs_ = 0;
    lineStopped_ = true;
    if (QVTIsConnected()) {
        QVTClose();
        AddToLog("QVT connection is now closed", 1);
    }
    return true;
}

void CVarnoluxDoc::NameVehicleNoLongerProcessed() {
    if (scanBusy_ != 0) {
        closedDuringScanStep_ = true;
        return;
    }
    closedDuringScanStep_ = false;
    CurrentVehicle.valid = 0;
    if (!servedVehicle_)
        return;
    servedVehicle_.NotStored();
    WriteHeldLogPage();
    StopLineIfRequested();
}

void CVarnoluxDoc::HoldLine(bool held) {
    lineHeld_ = held;
    if (!held)
        RunDeferredScanMessages();
}

int32_t CVarnoluxDoc::VehicleInScan() const {
    return servedVehicle_ ? servedVehicle_.Cid() : 0;
}

void CVarnoluxDoc::HoldVehicleInScan(document::ServedVehicle vehicle) {
    servedVehicle_.NotStored();
    servedVehicle_ = std::move(vehicle);
    CurrentVehicle.cid = servedVehicle_.Cid();
    CurrentVehicle.valid = servedVehicle_ ? 1 : 0;
}

document::ServedVehicle CVarnoluxDoc::GiveUpVehicleInScan() {
    CurrentVehicle.valid = 0;
    return std::move(servedVehicle_);
}

void CVarnoluxDoc::NameVehicleInScanAtClose() {
    CurrentVehicle.valid = 0;
    servedVehicle_.NotStored();
}

document::LogLine CVarnoluxDoc::VehicleLog() const {
    return [serial = Serial()](const CString& line) {
        if (CVarnoluxDoc* doc = WithSerial(serial))
            doc->AddToLog(line, 1);
    };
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
