#include "app/LogView.h"

#include "afx/NativePath.h"
#include "document/VarnoluxDoc.h"

#include <QUrl>

namespace ui {

LogView::LogView(CVarnoluxDoc& doc, QWidget* parent) : QWebEngineView(parent), DocumentViewBase(doc) {
    setObjectName("LogView");
    setContextMenuPolicy(Qt::NoContextMenu);
    doc.RefreshLogViews();
    load(PageUrl(doc));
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
