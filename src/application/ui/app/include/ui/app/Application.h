#pragma once
// The program object: start-up (start-up folder, command line, registration switches, component
// framework, views, main frame, splash, the fast zoom setting), the application's commands (New,
// Open, Print Setup, About, Exit), the command route, and shut-down.

#include "ui/app/CommandLine.h"
#include "ui/base/CommandTarget.h"
#include "ui/base/DocumentCommands.h"

#include "afx/CString.h"
#include "document/VehiclesNotStored.h"

#include <QObject>

#include <memory>
#include <optional>

class CVarnoluxDoc;

namespace document {
class DocumentManager;
}

namespace ui::base {
class QtUiServices;
}

namespace ui::app {

class MainFrame;
class QtDocumentDialogs;
class ScriptedRun;

class Application : public QObject, public base::CommandTarget {
    Q_OBJECT
public:
    // After the QApplication; installs the Qt operator services. The profile settings must be
    // installed already.
    Application();
    ~Application() override;

    // The start-up sequence. An exit code when the program ends here (registration, refused
    // start); nothing when the main window is up and the event loop is to run.
    std::optional<int> Start(const QStringList& arguments);

    MainFrame* Frame() const { return frame_.get(); }
    document::DocumentManager& Documents() const { return *documents_; }
    base::QtUiServices& Services() const { return *services_; }
    QtDocumentDialogs* Dialogs() const { return dialogs_.get(); }
    const StartOptions& Options() const { return options_; }
    // After the event loop: names each vehicle still held (in its scan, or waiting only in memory),
    // on standard error, as lost with the program's end.
    void NameVehiclesStillHeld();
    // The program's exit status: nonzero when a scripted run (--process with --scans) ended because
    // the line stopped or with vehicles not stored, or when this run named a vehicle as not stored.
    int ExitStatus() const;
    // SIGTERM, SIGHUP or SIGINT: the program ends within seconds, whatever is up (CloseSequence::Signal; a
    // scripted run ends as it would after its last vehicle).
    void Terminate();

    // File New: a new document in a CAD window.
    CVarnoluxDoc* FileNew();
    // File Open: the chosen .psr in a CAD window; the dialog starts at the last file opened.
    CVarnoluxDoc* FileOpen();
    // An open document's file in a CAD window (the open document's window when it is open already).
    CVarnoluxDoc* OpenFile(const CString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddHandlers();
    void AddDocumentCommands();
    std::vector<base::CommandTarget*> Route();

    std::shared_ptr<base::QtUiServices> services_;
    std::unique_ptr<document::DocumentManager> documents_;
    std::unique_ptr<MainFrame> frame_;
    std::shared_ptr<QtDocumentDialogs> dialogs_;
    base::DocumentCommandTarget documentTarget_;
    StartOptions options_;
    std::unique_ptr<ScriptedRun> scriptedRun_;
    // The vehicles named as not stored before this program started (earlier programs of a test process).
    int namedNotStoredBefore_ = document::VehiclesNamedNotStored();
};

// Whether the component framework can run: the class registry can be read where it is kept.
bool ComponentFrameworkReady(QString& why);

} // namespace ui::app
