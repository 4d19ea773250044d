#pragma once
// How the program and its documents close, whatever asks for it: the operator (File > Exit, File > Close,
// the close of a document's last window), a window manager (the main window's close), or a signal
// (SIGTERM, SIGHUP, SIGINT).
//
// A close that comes while a document's scan step or store runs, or while a box or dialog of a running
// command is up, waits for it with the line running (a window without buttons says so while a scan step
// runs) and then goes on; another close meanwhile is ignored. Busy documents refuse first; then, with the
// lines held, the close asks about the vehicles it would lose (the program's close: those waiting only in
// memory and those in their scan; a document's close: the vehicle in its scan), No keeping everything open
// and the lines running. The vehicles lost are named once nothing can refuse any more.
//
// A signal ends the program within seconds whatever is up: what is up gives way (GiveWayToTheEnd), the
// lines stop after the scan under way (a vehicle in its scan waited for at most kVehicleInScanAtTheEndMs),
// unsaved changes are left unsaved, and the main window closes without a question, naming every vehicle
// not kept.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class CVarnoluxDoc;
class QMessageBox;
class QTimer;

namespace document {
class DocumentManager;
}

namespace ui::app {

class LogPagePrint;
class MainFrame;

class CloseSequence : public QObject {
public:
    CloseSequence(MainFrame& frame, document::DocumentManager& documents);

    // The main window's close event: true when the window may close now. Otherwise the close is decided
    // later, and closes the window once agreed; or a close is being decided already, and this one is
    // ignored.
    bool CloseMainWindow();
    // Closes every frame of doc and the document (with the save prompt); false when it stays open. A
    // scan step or store under way ends first (the close then goes on by itself); a vehicle in its scan
    // is asked about, with the document's line held, and named as it goes.
    bool CloseDocument(CVarnoluxDoc& doc);
    // A signal. endsOnItsOwn is asked first: true when a scripted run closes the main window itself once its
    // line has stopped (what is up gives way all the same).
    void Signal(const std::function<bool()>& endsOnItsOwn);

    // The program ends whatever waits (the end of an unattended run, a signal): closing asks nothing
    // about vehicles, and names those it loses.
    void SetEndingWithoutQuestion(bool ending) { endingWithoutQuestion_ = ending; }
    // True while a close is being decided (it waits for a scan, or its questions are up).
    bool Closing() const { return closing_; }
    // True while a document's scan step or store runs, or events are handled inside one: the work of a
    // document that nothing may close under.
    bool DocumentsBusy() const;
    // True once a signal's end has waited kVehicleInScanAtTheEndMs for the vehicles in their scan.
    bool EndGraceOver() const;
    static constexpr int kVehicleInScanAtTheEndMs = 60000;

private:
    // What a close closes: the question says what is lost by it.
    enum class Closes { Program, Document };

    // The program's close, after the close event: a scan step or store under way ends first (the wait
    // window up, the line running), busy documents refuse, and then, with the lines held, the close
    // itself.
    void DecideClose();
    // While DocumentsBusy, or while a box or dialog is up: runs then once neither is (the wait window up
    // while a scan is); false at once when neither is. A later call replaces the earlier's then.
    bool WaitForScanThen(std::function<void()> then);
    // Asks about the vehicles that would be lost (unless the program ends anyway); true when none are
    // or the operator agrees.
    bool AgreeToLose(const std::vector<int32_t>& waiting, const std::vector<int32_t>& inScan, Closes closes);
    // The close itself, with the lines held once busy documents were asked: vehicles waiting only in
    // memory are written to disk where they can be, and the operator is asked about the rest and about
    // each vehicle whose scan is not complete (unless the program ends anyway); then every document is
    // closed. The vehicles lost are named once all documents have agreed to close. False when the close
    // was refused.
    bool CloseWithAgreement();
    // The CIDs of the documents' vehicles whose scan started and has not completed.
    std::vector<int32_t> VehiclesInScan() const;
    // A log page still printing when the program is closed: the operator is told, and the program
    // closes once the print has ended.
    void CloseAfterPrint(LogPagePrint& print);
    // The end of a signal: what is up gives way, one thing a call. A menu closes; the close question is
    // answered Yes; any other modal box is answered as its window's close answers it (OK, else Cancel or
    // No) and a dialog as its Cancel; boxes left up that hold nothing are closed. True when something
    // gave way: its event loop returns after this call, so nothing is to be destroyed before the next.
    bool GiveWayToTheEnd();
    // One step of a signal's end; repeats until the main window is closed.
    void EndStep();

    MainFrame& frame_;
    document::DocumentManager& documents_;
    QPointer<QMessageBox> printWait_;
    QPointer<QMessageBox> scanWait_;
    QTimer* scanWaitTimer_ = nullptr;
    std::function<void()> scanWaitThen_;
    QElapsedTimer endStarted_; // valid once a signal ends the program
    bool endingWithoutQuestion_ = false;
    bool closing_ = false;
    bool closeAgreed_ = false;
    bool asking_ = false;         // the question about the vehicles a close loses is up
    bool closesByItself_ = false; // a scripted run closes the window at a signal's end
};

} // namespace ui::app
