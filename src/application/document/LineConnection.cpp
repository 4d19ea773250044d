// Connecting to the inspection system, the connect-and-auto-process command, and arming.
#include "document/LineConnection.h"

#include "document/ProgramSettings.h"
#include "document/VarnoluxDoc.h"
#include "document/VehiclesInFlight.h"

#include "qvtlink/QvtLink.h"

#include "imaging/FiducialImage.h"

#include <optional>
#include <utility>

int FiducialToolOpen = 0;

namespace {

// A fresh status query; nothing when it fails.
std::optional<QvtStatus> QueryStatus() {
    QvtStatus status{};
    if (QVTGetStatus(&status) != QVT_RESULT_OK)
        return std::nullopt;
    return status;
}

// Whether the arm command took: the inspection system is armed, or it has started scanning at once (it
// is scanning, or its run number moved on from before the command), which leaves it no longer armed
// once the scan is over.
bool ArmTook(const std::optional<QvtStatus>& before, const std::optional<QvtStatus>& after) {
    if (!after)
        return false;
    return after->Armed != 0 || after->Scanning != 0 || (before && after->RunNumber != before->RunNumber);
}

std::intptr_t lineOwner = 0;

std::uint32_t ProfileAddress() {
    std::uint32_t address = 0;
    for (const int octet : document::kQvtAddressSetting.Read())
        address = address << 8 | (static_cast<std::uint32_t>(octet) & 0xFFu);
    return address;
}

} // namespace

std::intptr_t LineOwner() {
    return lineOwner;
}

void SetLineOwner(std::intptr_t serial) {
    lineOwner = serial;
}

int StartQvtAtProfileAddress() {
    return QVTStartByAddr(ProfileAddress());
}

int ConnectQvt(int* attempted) {
    const std::uint32_t address = ProfileAddress();
    *attempted = 0;
    if (QVTIsConnected())
        return 0;
    afx::Ui().SetPaneText(0, "Connecting to QVT...");
    const int result = QVTStartByAddr(address);
    afx::Ui().Sleep(200);
    *attempted = 1;
    if (result != 0)
        AfxMessageBox("Connection to QVT failed", MB_OK | MB_ICONERROR);
    afx::Ui().SetPaneText(0, "");
    return result;
}

void InstallRegionFetchConnect() {
    imaging::SetQvtConnect([](bool* opened) {
        int attempted = 0;
        const bool connected = ConnectQvt(&attempted) == 0;
        *opened = connected && attempted != 0;
        return connected;
    });
}

namespace {

const char* CommandName(int command) {
    switch (command) {
    case QVT_CMD_STATUS:
        return "its status";
    case QVT_CMD_GO:
        return "Go";
    case QVT_CMD_STOP:
        return "Stop";
    case QVT_CMD_ARM:
        return "arming";
    case QVT_CMD_GET_DEFECT_LIST:
        return "the defect list";
    case QVT_CMD_GET_IMAGE_ROI:
        return "an image region";
    case QVT_CMD_GET_IMAGE:
        return "the sensor image";
    case QVT_CMD_SET_IMAGE_PARAMS:
        return "the image settings";
    case QVT_CMD_SET_ROI_FILE:
        return "the region file";
    default:
        return "a reply";
    }
}

// The line that the operator's Disconnect in a wait closed, and what was waited for: the line's log
// says so once the wait window is gone.
struct OperatorDisconnect {
    std::intptr_t line = 0;
    const char* command = "";
};
OperatorDisconnect operatorDisconnect;

// The operator sees the wait and may abandon it, which closes the connection on purpose: the line is
// not reconnected. A program that ends by a signal abandons it likewise.
int WaitHook(int command, std::int32_t waitedMs, void*) {
    if (waitedMs < 0) {
        afx::Ui().EndPeerWait();
        const OperatorDisconnect closed = std::exchange(operatorDisconnect, {});
        if (CVarnoluxDoc* doc = CVarnoluxDoc::WithSerial(static_cast<std::uint64_t>(closed.line))) {
            CString line;
            line.Format(afx::Ui().Ending()
                            ? "The program ends: it stopped waiting for QVT to answer: %s"
                            : "The operator pressed Disconnect while waiting for QVT to answer: %s",
                        closed.command);
            doc->AddToLog(line, 1);
            doc->AddToLog("QVT connection is now closed", 1);
        }
        return 0;
    }
    CString what;
    what.Format("Waiting for QVT to answer: %s", CommandName(command));
    if (!afx::Ui().WaitingOnPeer(what, waitedMs))
        return 0;
    operatorDisconnect = {LineOwner(), CommandName(command)};
    SetLineOwner(0);
    return 1;
}

} // namespace

void InstallQvtWaitHook() {
    QvtLinkSetWaitHook(WaitHook, nullptr);
}

void QvtNotifyCallback(int event, std::intptr_t user) {
    if (event == QVT_NOTIFY_SCAN_COMPLETE)
        afx::Ui().PostToMainFrame(WM_QVT_SCAN_COMPLETE, 0, user);
    else if (event == QVT_NOTIFY_SCAN_STARTED)
        afx::Ui().PostToMainFrame(WM_QVT_SCAN_START, 0, user);
    else if (event == QVT_NOTIFY_CONNECTION_LOST)
        afx::Ui().PostToMainFrame(WM_QVT_CONNECTION_LOST, 0, user);
}

void CVarnoluxDoc::OnConnectAutoProcess() {
    if (QVTIsConnected()) {
        SetLineOwner(0);
        reconnectDelayMs_ = 0;
        QVTClose();
        AddToLog("QVT connection is now closed", 1);
        NameVehicleNoLongerProcessed();
        OnUserActivity();
        return;
    }
    // The operator's connect replaces a reconnection that waits.
    reconnectDelayMs_ = 0;
    const char* refusal = nullptr;
    if (SetupDialogOpen != 0)
        refusal = "You can not connect while the setup and test dialog is up.";
    else if (DatabaseToolOpen != 0)
        refusal = "You can not connect while the database tool is up.";
    else if (FiducialToolOpen != 0)
        refusal = "You can not connect while the fiducial tool is being used.";
    else if (IsCertified() != 1)
        refusal = "Connection not allowd.  Certification is required.";
    if (refusal) {
        AfxMessageBox(refusal, MB_OK | MB_ICONERROR);
        OnUserActivity();
        return;
    }
    int attempted = 0;
    if (ConnectQvt(&attempted) != 0) {
        if (LineOwner() == static_cast<std::intptr_t>(Serial()))
            SetLineOwner(0);
        OnUserActivity();
        return;
    }
    QVTSetNotifyFunc(QVT_NOTIFY_SCAN_STARTED | QVT_NOTIFY_SCAN_COMPLETE | QVT_NOTIFY_CONNECTION_LOST,
                     QvtNotifyCallback, static_cast<std::intptr_t>(Serial()));
    SetLineOwner(static_cast<std::intptr_t>(Serial()));
    // Vehicles an earlier run of the program left between the PLC read and the store.
    document::ReportVehiclesOfEarlierRun([this](const CString& line) { AddToLog(line, 1); });
    lineStopped_ = false;
    lineStopRequested_ = false;
    if (CadLoaded == 0 &&
        AfxMessageBox(
            "The CAD data is not loaded.  CAD data must be loaded \nfor defects to be processed.\n\n"
            "Would you like to load CAD data now?",
            MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
        LoadCadData();
    }
    if (CadLoaded != 0 && QVTIsConnected()) {
        AddToLog("QVT connection is now active", 1);
        ArmQvt();
    } else {
        AfxMessageBox("Connection to QVT failed.", MB_OK | MB_ICONERROR);
    }
    OnUserActivity();
}

bool CVarnoluxDoc::OnUpdateConnectAutoProcess() const {
    return QVTIsConnected() != 0;
}

int CVarnoluxDoc::ArmQvt() {
    int result = 1;
    AddToLog("Arming QVT.", 1);
    // The operator's Disconnect (in a wait or by the toolbar's toggle) or a stop may end the line
    // while it is armed: a line ended on purpose is not an arming failure.
    const std::intptr_t owner = LineOwner();
    auto endedOnPurpose = [owner] { return owner != 0 && LineOwner() != owner; };
    int retry = 0;
    do {
        retry = 0;
        if (endedOnPurpose())
            return 0;
        if (QVTIsConnected()) {
            const std::optional<QvtStatus> before = QueryStatus();
            if (before && before->Armed != 0) {
                AddToLog("QVT says it is already armed.", 1);
            } else {
                QVTArm();
                afx::Ui().Sleep(500);
                if (ArmTook(before, QueryStatus())) {
                    AddToLog("QVT Is Now Armed", 1);
                } else if (endedOnPurpose()) {
                    return 0;
                } else {
                    AddToLog("***** Error: QVT failed to arm *****", 1);
                    retry = 1;
                    result = 0;
                }
            }
        } else {
            AddToLog("***** Error: Can't arm QVT. No connection. *****", 1);
            result = 0;
        }
        if (retry == 1) {
            AddToLog("Trying to arm QVT again", 1);
            // The retries may go on for long: the operator sees them as they come.
            WriteHeldLogPage();
            for (int i = 0; i < 10; ++i) {
                afx::Ui().Sleep(100);
                afx::Ui().PumpPendingEvents();
            }
        }
    } while (retry != 0);
    return result;
}
