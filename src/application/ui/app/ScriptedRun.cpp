#include "ScriptedRun.h"

#include "CloseSequence.h"

#include "ui/app/Application.h"
#include "ui/app/ChildFrame.h"
#include "ui/app/MainFrame.h"
#include "ui/base/QtUiServices.h"
#include "ui/base/ScreenPlacement.h"
#include "ui/base/ViewFactory.h"

#include "afx/NativePath.h"
#include "document/DocumentManager.h"
#include "document/LogFileWriter.h"
#include "document/ShiftReportPages.h"
#include "document/VarnoluxDoc.h"
#include "document/WaitingVehicles.h"

#include <QDate>
#include <QDir>
#include <QMdiArea>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace ui::app {

namespace {

// Time for the views to show the last scan before they are saved.
constexpr int kSettleMilliseconds = 2000;

const char* FileNameOf(DocumentViewKind kind) {
    switch (kind) {
    case DocumentViewKind::Cad:
        return "cad";
    case DocumentViewKind::Bitmap:
        return "bitmap";
    case DocumentViewKind::Mask:
        return "mask";
    case DocumentViewKind::Log:
        return "log";
    case DocumentViewKind::Vrml:
        return "vrml";
    case DocumentViewKind::Record:
        return "records";
    }
    return "view";
}

void Say(const QString& text) {
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

ScriptedRun::ScriptedRun(Application& app, const StartOptions& options) : app_(app), options_(options) {
    watch_.setInterval(200);
    connect(&watch_, &QTimer::timeout, this, &ScriptedRun::Watch);
}

bool ScriptedRun::Start() {
    CVarnoluxDoc* doc = app_.OpenFile(CString(options_.processFile.toLocal8Bit().constData()));
    if (!doc) {
        std::fprintf(stderr, "varnolux: %s cannot be opened\n",
                     options_.processFile.toLocal8Bit().constData());
        return false;
    }
    serial_ = doc->Serial();
    MainFrame& frame = *app_.Frame();
    // The whole screen for the views, the window manager's frame included.
    base::FitOnScreen(frame, frame.screen()->availableGeometry().size());
    for (DocumentViewKind kind : {DocumentViewKind::Bitmap, DocumentViewKind::Mask, DocumentViewKind::Log})
        if (base::HasViewFactory(kind))
            frame.OpenFrame(*doc, kind);
    frame.MdiArea()->tileSubWindows();
    doc->OnConnectAutoProcess();
    if (options_.scans > 0) {
        if (!doc->OnUpdateConnectAutoProcess()) {
            const QString& error = app_.Services().LastError();
            std::fprintf(stderr, "varnolux: the line cannot run: no connection to the inspection system%s\n",
                         error.isEmpty() ? "" : (" (" + error + ")").toLocal8Bit().constData());
            return false;
        }
        doc->StopLineAfterVehicles(options_.scans);
        watch_.start();
    }
    return true;
}

CVarnoluxDoc* ScriptedRun::Document() const {
    return serial_ != 0 ? CVarnoluxDoc::WithSerial(serial_) : nullptr;
}

bool ScriptedRun::Terminate() {
    CVarnoluxDoc* doc = Document();
    if (!doc)
        return false;
    terminated_ = true;
    doc->RequestLineStop();
    watch_.start();
    return true;
}

void ScriptedRun::Watch() {
    CVarnoluxDoc* doc = Document();
    if (!doc) {
        // Closed by the operator: a signal that came meanwhile still ends the program.
        watch_.stop();
        if (terminated_)
            app_.Frame()->close();
        return;
    }
    // Why the line cannot go on. Asking the document to stop only marks the stop: it takes effect once
    // the scan under way is done.
    if (failure_.isEmpty() && !terminated_ && !doc->LineStopped()) {
        if (doc->PlcReadFailures > 0)
            failure_ = "the PLC cannot be reached (" +
                       QString::fromLocal8Bit(doc->LastPlcError.GetString()).trimmed() + ")";
        else if (doc->QvtConnectionsLost > 0 || !doc->OnUpdateConnectAutoProcess())
            failure_ = "the connection to the inspection system is closed";
        if (!failure_.isEmpty())
            doc->RequestLineStop();
    }
    // A close the operator started decides first; a refused one leaves this one to go on. At a signal a
    // vehicle whose scan started is waited for a few seconds only, and then named by the close.
    const CloseSequence& close = app_.Frame()->Close();
    if ((!doc->LineStopped() && !close.EndGraceOver()) || close.DocumentsBusy() || close.Closing())
        return;
    watch_.stop();
    if (!failure_.isEmpty()) {
        // Counted once the stop took effect: the vehicle that was under way when it was asked for is in.
        Fail(QStringLiteral("the line stopped after %1 of %2 vehicles: %3")
                 .arg(doc->VehiclesProcessed)
                 .arg(options_.scans)
                 .arg(failure_));
    } else if (terminated_ && options_.scans <= 0) {
        doc->SetModifiedFlag(FALSE);
        app_.Frame()->close();
    } else {
        if (terminated_)
            std::fprintf(stderr, "varnolux: the run was ended by a signal after %d of %d vehicles\n",
                         doc->VehiclesProcessed, options_.scans);
        QTimer::singleShot(kSettleMilliseconds, this, &ScriptedRun::Finish);
    }
}

void ScriptedRun::SaveScreenshots() {
    if (options_.screenshotFolder.isEmpty())
        return;
    QDir().mkpath(options_.screenshotFolder);
    MainFrame& frame = *app_.Frame();
    for (ChildFrame* child : frame.Frames()) {
        // What the screen shows, OpenGL and browser views included.
        const QPoint at = child->mapTo(&frame, QPoint(0, 0));
        const QPixmap shot =
            frame.screen()->grabWindow(frame.winId(), at.x(), at.y(), child->width(), child->height());
        const QString path =
            QDir(options_.screenshotFolder).filePath(QStringLiteral("%1.png").arg(FileNameOf(child->Kind())));
        if (shot.save(path))
            Say("Screenshot: " + path);
        else
            std::fprintf(stderr, "varnolux: %s cannot be written\n", path.toLocal8Bit().constData());
    }
}

void ScriptedRun::Fail(const QString& why) {
    watch_.stop();
    QString text = why;
    if (!app_.Services().LastError().isEmpty())
        text += " (last error: " + app_.Services().LastError() + ")";
    std::fprintf(stderr, "varnolux: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    exitStatus_ = 1;
    SaveScreenshots();
    if (CVarnoluxDoc* doc = Document())
        doc->SetModifiedFlag(FALSE);
    app_.Frame()->close();
}

void ScriptedRun::Finish() {
    CVarnoluxDoc* doc = Document();
    if (!doc) {
        // Closed meanwhile by the operator: the program ends as his close left it.
        app_.Frame()->close();
        return;
    }
    if (app_.Frame()->Close().DocumentsBusy()) {
        QTimer::singleShot(200, this, &ScriptedRun::Finish);
        return;
    }
    Say(QStringLiteral("Vehicles processed: %1").arg(doc->VehiclesProcessed));
    // A last attempt for vehicles the database did not take; any still waiting fail the run.
    if (!document::StoreWaitingVehicles([doc](const CString& line) { doc->AddToLog(line, 1); })) {
        const int waiting = document::WaitingVehicleCount();
        std::fprintf(stderr, "varnolux: %d %s to be stored in the database: %s\n", waiting,
                     waiting == 1 ? "vehicle waits" : "vehicles wait",
                     document::WaitingVehicleWhereabouts().c_str());
        std::fflush(stderr);
        exitStatus_ = 1;
    }
    SaveScreenshots();
    const QDate today = QDate::currentDate();
    doc->ReportDay = today.day();
    doc->ReportMonth = today.month();
    doc->ReportYear = today.year();
    const document::ShiftReportPages report = doc->WriteShiftReport(0);
    // Only what was written is named; the others are said on standard error.
    const document::LogFileWriter& log = doc->LogWriter();
    const struct {
        const char* what;
        const CString& path;
        bool written;
    } files[] = {{"Log", doc->LogFilePath, log.Waiting() == 0},
                 {"Log page", doc->LogPagePath, log.PageWritten()},
                 {"Shift report", doc->Report1Path, report.report1},
                 {"Shift report", doc->Report2Path, report.report2},
                 {"Shift report", doc->Report3Path, report.report3}};
    for (const auto& file : files) {
        const QString path = QString::fromLocal8Bit(afx::NativePath(file.path).GetString());
        if (file.written)
            Say(QStringLiteral("%1: %2").arg(file.what, path));
        else
            std::fprintf(stderr, "varnolux: %s %s could not be written in full\n", file.what,
                         path.toLocal8Bit().constData());
    }
    std::fflush(stderr);
    // The run changes nothing the operator asked to keep: the document is left as it was on disk.
    doc->SetModifiedFlag(FALSE);
    app_.Frame()->close();
}

} // namespace ui::app
