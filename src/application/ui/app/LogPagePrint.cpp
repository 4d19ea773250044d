#include "ui/app/LogPagePrint.h"

#include "ui/base/SharedPrinter.h"

#include "afx/UiServices.h"

#include <QPointer>
#include <QPrinter>
#include <QWebEngineView>

#include <algorithm>

namespace ui::app {

namespace {
QPointer<LogPagePrint> running;
} // namespace

LogPagePrint* LogPagePrint::Start(const QUrl& page) {
    if (running)
        return nullptr;
    running = new LogPagePrint(page);
    return running;
}

LogPagePrint* LogPagePrint::Running() {
    return running;
}

LogPagePrint::LogPagePrint(const QUrl& page) : view_(std::make_unique<QWebEngineView>()) {
    base::SetPrinterBusy(true);
    connect(view_.get(), &QWebEngineView::loadFinished, this, &LogPagePrint::Print, Qt::SingleShotConnection);
    connect(view_.get(), &QWebEngineView::printFinished, this, &LogPagePrint::End);
    view_->load(page);
}

LogPagePrint::~LogPagePrint() = default;

void LogPagePrint::Print(bool loaded) {
    if (!loaded) {
        End(false);
        return;
    }
    // The page is drawn as a picture; at a high printer resolution that takes minutes, and 300 dots
    // an inch are enough.
    QPrinter& printer = base::SharedPrinter();
    resolutionBeforePrint_ = printer.resolution();
    printer.setResolution(std::min(resolutionBeforePrint_, kPrintResolution));
    view_->print(&printer);
}

void LogPagePrint::End(bool printed) {
    if (resolutionBeforePrint_ != 0)
        base::SharedPrinter().setResolution(resolutionBeforePrint_);
    base::SetPrinterBusy(false);
    running = nullptr;
    if (!printed)
        AfxMessageBox("The log page could not be printed.", MB_OK | MB_ICONERROR);
    emit Finished(printed);
    // The view goes once the signal that reported the end has returned.
    deleteLater();
}

} // namespace ui::app
