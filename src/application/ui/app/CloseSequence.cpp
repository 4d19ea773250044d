#include "CloseSequence.h"

#include "afx/ScopeExit.h"
#include "afx/UiServices.h"
#include "ui/app/LogPagePrint.h"
#include "ui/app/MainFrame.h"
#include "ui/base/PeerWaitWindow.h"
#include "ui/base/QtUiServices.h"

#include "document/DocumentManager.h"
#include "document/VarnoluxDoc.h"
#include "document/WaitingVehicles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace ui::app {

CloseSequence::CloseSequence(MainFrame& frame, document::DocumentManager& documents)
    : QObject(&frame), frame_(frame), documents_(documents) {}

bool CloseSequence::CloseMainWindow() {
    if (closeAgreed_)
        return true;
    // A close under way (waiting for a scan, or its questions up) decides alone.
    if (closing_)
        return false;
    if (LogPagePrint* print = LogPagePrint::Running()) {
        CloseAfterPrint(*print);
        return false;
    }
    // Decided outside the close event: a close that came while the questions are up (the window
    // manager's) would otherwise be taken as agreed.
    closing_ = true;
    QMetaObject::invokeMethod(
        this, [this] { DecideClose(); }, Qt::QueuedConnection);
    return false;
}

bool CloseSequence::DocumentsBusy() const {
    const auto* services = dynamic_cast<const base::QtUiServices*>(&afx::Ui());
    if (services && services->InsidePump())
        return true;
    const auto open = documents_.Documents();
    return std::any_of(open.begin(), open.end(),
                       [](const CVarnoluxDoc* d) { return d->ScanStepRunning() || d->StoringDefects(); });
}

bool CloseSequence::WaitForScanThen(std::function<void()> then) {
    // A box or dialog up may belong to a command still running on a document, further up the stack:
    // nothing closes under it.
    const bool scanning = DocumentsBusy();
    if (!scanning && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
        return false;
    scanWaitThen_ = std::move(then);
    if (scanning && !scanWait_) {
        // Without buttons and not modal: the line and the rest of the program go on meanwhile.
        scanWait_ =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Varnolux"),
                            QStringLiteral("The document is processing a scan.  The close goes on when "
                                           "the scan is done."),
                            QMessageBox::NoButton, &frame_);
        scanWait_->setStandardButtons(QMessageBox::NoButton);
        scanWait_->setWindowModality(Qt::NonModal);
        scanWait_->setWindowRole(QStringLiteral("scan-wait")); // tells it from a question on the display
        scanWait_->show();
    }
    if (!scanWaitTimer_) {
        scanWaitTimer_ = new QTimer(this);
        scanWaitTimer_->setInterval(50);
        connect(scanWaitTimer_, &QTimer::timeout, this, [this] {
            // The program ends whatever waits (a signal): what is up gives way, and returns from its event
            // loop only after this tick: the close waits for the next one, so that nothing is destroyed
            // under it.
            if (endingWithoutQuestion_ && GiveWayToTheEnd())
                return;
            if (DocumentsBusy() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
                return;
            scanWaitTimer_->stop();
            if (scanWait_) {
                scanWait_->hide(); // a box without buttons refuses to close
                scanWait_->deleteLater();
            }
            if (const std::function<void()> next = std::exchange(scanWaitThen_, {}))
                next();
        });
    }
    scanWaitTimer_->start();
    return true;
}

bool CloseSequence::GiveWayToTheEnd() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    QWidget* modal = QApplication::activeModalWidget();
    // The close's own question: answered as the program's end answers it.
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && asking_)
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return true;
        }
    // Any other box as its window's close answers it (OK, else Cancel or No), a dialog as its Cancel; the
    // wait for a peer and for a print give up by themselves.
    if (auto* dialog = qobject_cast<QDialog*>(modal);
        dialog && dialog != printWait_ && !qobject_cast<base::PeerWaitWindow*>(dialog)) {
        dialog->reject();
        return true;
    }
    // Boxes left up that hold nothing go with the program.
    bool closed = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top);
            box && box->isVisible() && box != scanWait_ && box != printWait_ && !box->buttons().isEmpty()) {
            box->close();
            closed = true;
        }
    return closed;
}

void CloseSequence::DecideClose() {
    if (TestLoopRunning != 0) {
        AfxMessageBox("Please stop the looping before exiting.", MB_OK);
        closing_ = false;
        return;
    }
    // A scan step or store under way ends first, with the line running; the close goes on after it.
    if (WaitForScanThen([this] { DecideClose(); }))
        return;
    // Busy documents refuse before the line is held: their boxes never stop it.
    if (!documents_.ReadyToClose()) {
        closing_ = false;
        return;
    }
    for (CVarnoluxDoc* doc : documents_.Documents())
        doc->HoldLine(true);
    const bool closed = CloseWithAgreement();
    closing_ = false;
    if (closed) {
        closeAgreed_ = true;
        frame_.close();
        return;
    }
    // Refused: the line goes on, with the scans that came meanwhile.
    for (CVarnoluxDoc* doc : documents_.Documents())
        doc->HoldLine(false);
}

bool CloseSequence::CloseDocument(CVarnoluxDoc& doc) {
    if (closing_ || !documents_.IsOpen(doc))
        return false;
    const std::uint64_t serial = doc.Serial();
    const auto again = [this, serial] {
        closing_ = false;
        if (CVarnoluxDoc* d = CVarnoluxDoc::WithSerial(serial))
            CloseDocument(*d);
    };
    closing_ = true;
    if (WaitForScanThen(again))
        return false;
    closing_ = false;
    if (!documents_.ReadyToClose(doc))
        return false;
    closing_ = true;
    doc.HoldLine(true);
    // The vehicles waiting in memory stay there: only the vehicle in the document's scan goes with it.
    std::vector<int32_t> inScan;
    if (const int32_t cid = doc.VehicleInScan(); cid != 0)
        inScan.push_back(cid);
    // The document names its vehicle as it goes (the closing hook), once nothing refuses any more.
    const bool closed = AgreeToLose({}, inScan, Closes::Document) && documents_.CloseDocument(doc);
    closing_ = false;
    if (!closed && CVarnoluxDoc::WithSerial(serial))
        doc.HoldLine(false);
    return closed;
}

std::vector<int32_t> CloseSequence::VehiclesInScan() const {
    std::vector<int32_t> cids;
    for (const CVarnoluxDoc* doc : documents_.Documents())
        if (const int32_t cid = doc->VehicleInScan(); cid != 0)
            cids.push_back(cid);
    return cids;
}

bool CloseSequence::AgreeToLose(const std::vector<int32_t>& waiting, const std::vector<int32_t>& inScan,
                                Closes closes) {
    if (endingWithoutQuestion_ || (waiting.empty() && inScan.empty()))
        return true;
    CString text;
    if (!waiting.empty()) {
        text.Format("%d %s to be stored in the database %s kept only in memory: neither the spool beside "
                    "the database nor the one in the state folder can be written.\n\n%s\n\n",
                    static_cast<int>(waiting.size()), waiting.size() == 1 ? "vehicle waits" : "vehicles wait",
                    waiting.size() == 1 ? "and is" : "and are", document::CidList(waiting).c_str());
    }
    for (const int32_t cid : inScan) {
        CString line;
        line.Format("The scan of vehicle CID %d is not complete: the vehicle is not stored yet.\n\n", cid);
        text += line;
    }
    const char* what = closes == Closes::Program ? "Varnolux closes" : "the document closes";
    CString lost;
    lost.Format(waiting.size() + inScan.size() == 1 ? "This vehicle is lost if %s now.  Close anyway?"
                                                    : "These vehicles are lost if %s now.  Close anyway?",
                what);
    text += lost;
    // The program's end answers the question as it is up (GiveWayToTheEnd).
    asking_ = true;
    const afx::ScopeExit asked([this] { asking_ = false; });
    return AfxMessageBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

bool CloseSequence::CloseWithAgreement() {
    const document::LogLine log = [this](const CString& line) { frame_.LogToDocument(line); };
    if (!AgreeToLose(document::KeepWaitingVehiclesOnDisk(log), VehiclesInScan(), Closes::Program))
        return false;
    // Named only once nothing can refuse the close any more, with what is not on disk by then.
    return documents_.CloseAll([this, &log] {
        std::vector<document::ServedVehicle> lost;
        for (CVarnoluxDoc* doc : documents_.Documents())
            lost.push_back(doc->GiveUpVehicleInScan());
        document::NameVehiclesLostAtTheEnd(std::move(lost), log);
    });
}

void CloseSequence::CloseAfterPrint(LogPagePrint& print) {
    if (printWait_)
        return;
    // Application-modal without buttons: nothing else is done meanwhile, and the box goes with the
    // print.
    printWait_ = new QMessageBox(QMessageBox::Information, QStringLiteral("Varnolux"),
                                 QStringLiteral("The log page is still printing.  Varnolux closes when that "
                                                "print is done."),
                                 QMessageBox::NoButton, &frame_);
    printWait_->setStandardButtons(QMessageBox::NoButton); // else it would add an OK
    printWait_->setWindowModality(Qt::ApplicationModal);
    printWait_->show();
    connect(&print, &LogPagePrint::Finished, this, [this] {
        if (printWait_) {
            printWait_->hide(); // a box without buttons refuses to close
            printWait_->deleteLater();
        }
        frame_.close();
    });
}

void CloseSequence::Signal(const std::function<bool()>& endsOnItsOwn) {
    base::QtUiServices::RequestEnd();
    if (endStarted_.isValid())
        return; // a second signal: the end is under way
    endStarted_.start();
    endingWithoutQuestion_ = true;
    // A scripted run closes the window itself, once its line has stopped; what is up gives way all the same.
    closesByItself_ = endsOnItsOwn && endsOnItsOwn();
    if (closesByItself_) {
        EndStep();
        return;
    }
    for (CVarnoluxDoc* doc : documents_.Documents()) {
        // Nobody answers whether to save: the document is left as it is on disk.
        if (doc->IsModified()) {
            CString line;
            line.Format("The changes to %s are not saved: the program ends.",
                        documents_.TitleOf(*doc).GetString());
            std::fprintf(stderr, "varnolux: %s\n", line.GetString());
            doc->AddToLog(line, 1);
            doc->SetModifiedFlag(FALSE);
        }
        doc->RequestLineStop();
    }
    EndStep();
}

bool CloseSequence::EndGraceOver() const {
    return endStarted_.isValid() && endStarted_.elapsed() >= kVehicleInScanAtTheEndMs;
}

void CloseSequence::EndStep() {
    const auto again = [this](int milliseconds) {
        QTimer::singleShot(milliseconds, this, [this] { EndStep(); });
    };
    if (GiveWayToTheEnd() || closesByItself_) {
        again(50);
        return;
    }
    // A close the operator started decides first (its question is answered above); a vehicle whose scan
    // started is waited for, and named by the close once the wait is over.
    const auto docs = documents_.Documents();
    const bool busy = DocumentsBusy() || closing_ ||
                      (!EndGraceOver() && std::any_of(docs.begin(), docs.end(), [](const CVarnoluxDoc* d) {
                          return !d->LineStopped();
                      }));
    if (busy) {
        again(50);
        return;
    }
    frame_.close();
    // A close refused after all (the test loop running) is tried again.
    again(1000);
}

} // namespace ui::app
