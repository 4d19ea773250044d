#pragma once
// The document's HTML log page in a browser view. The view loads the page when it is made; later
// pages come from the document, which asks its log views to reload on every log line. It prints
// the page it shows.

#include "ui/base/DocumentViewBase.h"

#include <QWebEngineView>

namespace ui::app {

class LogView : public QWebEngineView, public base::DocumentViewBase {
    Q_OBJECT
public:
    LogView(CVarnoluxDoc& doc, QWidget* parent);
    ~LogView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Log; }
    QWidget* Widget() override { return this; }
    void ReloadPage() override;
    // The page's address: the document's log page as a file URL.
    static QUrl PageUrl(const CVarnoluxDoc& doc);
    // Reloads asked for so far.
    int Reloads() const { return reloads_; }
    // File Print: the page on the shared printer, after the print dialog.
    void Print();

private:
    static constexpr int kPrintResolution = 300;
    // The shared printer back to its own resolution, and free for other prints.
    void EndPrint();

    int reloads_ = 0;
    // The printer's resolution while a print of the page runs, else 0.
    int resolutionBeforePrint_ = 0;
};

} // namespace ui::app
