#include "app/LogView.h"

#include "base/CommandIds.h"
#include "base/SharedPrinter.h"

#include "afx/NativePath.h"
#include "afx/UiServices.h"
#include "document/VarnoluxDoc.h"

#include <QPrinter>
#include <QUrl>

#include <algorithm>

namespace ui {

LogView::LogView(CVarnoluxDoc& doc, QWidget* parent) : QWebEngineView(parent), DocumentViewBase(doc) {
    setObjectName("LogView");
    setContextMenuPolicy(Qt::NoContextMenu);
    doc.RefreshLogViews();
    load(PageUrl(doc));
    OnCommand(cmd::kFilePrint, [this] { Print(); });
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
    if (!ChooseOnePagePrint(this))
        return;
    // The page is laid out and drawn as a picture in the background, printFinished reports the end.
    // A picture at a high printer resolution takes minutes to draw: 300 dots an inch are enough.
    QPrinter& printer = SharedPrinter();
    resolutionBeforePrint_ = printer.resolution();
    printer.setResolution(std::min(resolutionBeforePrint_, kPrintResolution));
    SetPrinterBusy(true);
    print(&printer);
}

void LogView::EndPrint() {
    if (resolutionBeforePrint_ == 0)
        return;
    SharedPrinter().setResolution(resolutionBeforePrint_);
    resolutionBeforePrint_ = 0;
    SetPrinterBusy(false);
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

} // namespace ui
