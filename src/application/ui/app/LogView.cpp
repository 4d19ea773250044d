#include "ui/app/LogView.h"
#include "ui/app/LogPagePrint.h"

#include "ui/base/CommandIds.h"
#include "ui/base/SharedPrinter.h"

#include "afx/NativePath.h"
#include "document/VarnoluxDoc.h"

#include <QUrl>

namespace ui::app {

LogView::LogView(CVarnoluxDoc& doc, QWidget* parent) : QWebEngineView(parent), base::DocumentViewBase(doc) {
    setObjectName("LogView");
    setContextMenuPolicy(Qt::NoContextMenu);
    doc.RefreshLogViews();
    load(PageUrl(doc));
    OnCommand(base::cmd::kFilePrint, [this] { Print(); });
}

void LogView::Print() {
    if (base::ChooseOnePagePrint(this))
        LogPagePrint::Start(PageUrl(Document()));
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
