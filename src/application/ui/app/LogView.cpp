#include "ui/app/LogView.h"

#include "ui/base/CommandIds.h"
#include "ui/base/SharedPrinter.h"

#include "afx/NativePath.h"
#include "afx/UiServices.h"
#include "document/VarnoluxDoc.h"

#include <QPrinter>
#include <QUrl>

#include <algorithm>

namespace ui::app {

LogView::LogView(CVarnoluxDoc& doc, QWidget* parent) : QWebEngineView(parent), base::DocumentViewBase(doc) {
    setObjectName("LogView");
    setContextMenuPolicy(Qt::NoContextMenu);
    doc.RefreshLogViews();
    load(PageUrl(doc));
    OnCommand(base::cmd::kFilePrint, [this] { Print(); });
    connect(this, &QWebEngineView::printFinished, this, [this](bool printed) {
        EndPrint();
        if (!printed)
            AfxMessageBox("The log page could not be printed.", MB_OK | MB_ICONERROR);
    });
}

LogView::~LogView() {
    EndPrint();
}

void LogView::Print() {
    if (!base::ChooseOnePagePrint(this))
        return;
    // The page is laid out and drawn as a picture in the background, printFinished reports the end.
    // A picture at a high printer resolution takes minutes to draw: 300 dots an inch are enough.
    QPrinter& printer = base::SharedPrinter();
    resolutionBeforePrint_ = printer.resolution();
    printer.setResolution(std::min(resolutionBeforePrint_, kPrintResolution));
    base::SetPrinterBusy(true);
    print(&printer);
}

void LogView::EndPrint() {
    if (resolutionBeforePrint_ == 0)
        return;
    base::SharedPrinter().setResolution(resolutionBeforePrint_);
    resolutionBeforePrint_ = 0;
    base::SetPrinterBusy(false);
}

QUrl LogView::PageUrl(const CVarnoluxDoc& doc) {
    const CString path = afx::NativePath(doc.LogPagePath);
    return QUrl::fromLocalFile(QString::fromLocal8Bit(path.GetString(), path.GetLength()));
}

void LogView::ReloadPage() {
    ++reloads_;
    // Before the first load has finished there is nothing to reload yet: load the page again.
    if (url().isEmpty())
        load(PageUrl(Document()));
    else
        reload();
}

} // namespace ui::app
