#pragma once
// A run of the line that a script starts (--process=FILE.psr): the document is opened with a window of
// every view kind the program has, connected to the inspection system and processing on its own.
// With --scans=N the run ends by itself once N vehicles are processed: the connection is closed,
// every view is saved as a PNG picture (--screenshots=DIR), the shift report of the day is written,
// and the program ends without saving the document. Where the files are is printed on standard output.
// Such a run is unattended: message boxes go to standard error (QtUiServices::SetUnattended), and a
// line that stops (the connection to the inspection system is gone before the N vehicles) ends the
// program with its reason on standard error and exit status 1. The run stops after the scan in which the
// N-th vehicle is processed (or the line failed), never in the middle of a vehicle.

#include "ui/app/CommandLine.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class CVarnoluxDoc;

namespace ui::app {

class Application;

class ScriptedRun : public QObject {
    Q_OBJECT
public:
    ScriptedRun(Application& app, const StartOptions& options);
    // Opens the document and connects; false (and a message on stderr) when the document cannot be
    // opened.
    bool Start();
    // 0, or 1 once the run ended because the line stopped.
    int ExitStatus() const { return exitStatus_; }
    // A signal: the run ends after the scan under way, with everything it processed stored.
    // False when its document was closed: the run has nothing left to end.
    bool Terminate();

private:
    void Watch();
    void Finish();
    void Fail(const QString& why);
    void SaveScreenshots();
    // The run's document while it is open: held by its serial number, never by a pointer that its
    // close would leave dangling.
    CVarnoluxDoc* Document() const;

    Application& app_;
    StartOptions options_;
    std::uint64_t serial_ = 0;
    QTimer watch_;
    int exitStatus_ = 0;
    bool terminated_ = false;
    QString failure_; // why the line cannot go on, once known
};

} // namespace ui::app
