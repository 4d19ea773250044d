#pragma once
// The document's HTML log page in a browser view. The view loads the page when it is made; later
// pages come from the document, which asks its log views to reload on every log line. It prints
// its page.

#include "ui/base/DocumentViewBase.h"

#include <QWebEngineView>

namespace ui::app {

class LogView : public QWebEngineView, public base::DocumentViewBase {
    Q_OBJECT
public:
    LogView(CVarnoluxDoc& doc, QWidget* parent);

    DocumentViewKind Kind() const override { return DocumentViewKind::Log; }
    QWidget* Widget() override { return this; }
    void ReloadPage() override;
    // The page's address: the document's log page as a file URL.
    static QUrl PageUrl(const CVarnoluxDoc& doc);
    // Reloads asked for so far.
    int Reloads() const { return reloads_; }
    // File Print: the page on the shared printer, after the print dialog, printed in the background
    // (LogPagePrint).
    void Print();

private:
    int reloads_ = 0;
};

} // namespace ui::app
