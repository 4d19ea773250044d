#include "app/LogView.h"

#include "base/CommandIds.h"
#include "base/SharedPrinter.h"

#include "afx/NativePath.h"
#include "afx/UiServices.h"
#include "document/VarnoluxDoc.h"

#include <QUrl>

namespace ui {

LogView::LogView(CVarnoluxDoc& doc, QWidget* parent) : QWebEngineView(parent), DocumentViewBase(doc) {
    setObjectName("LogView");
    setContextMenuPolicy(Qt::NoContextMenu);
    doc.RefreshLogViews();
    load(PageUrl(doc));
    OnCommand(cmd::kFilePrint, [this] { Print(); });
    connect(this, &QWebEngineView::printFinished, this, [](bool printed) {
        if (!printed)
            AfxMessageBox("The log page could not be printed.", MB_OK | MB_ICONERROR);
    });
}

void LogView::Print() {
    // The page is laid out for the printer in the background; printFinished reports the end.
    if (ChooseOnePagePrint(this))
        print(&SharedPrinter());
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
