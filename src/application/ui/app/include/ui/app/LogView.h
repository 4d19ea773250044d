#pragma once
// The document's HTML log page in a browser view. The view loads the page when it is made; later
// pages come from the document, which asks its log views to reload on every log line. Those asks
// are gathered: the page is reloaded at most once per kReloadGatherMilliseconds, and never while a
// load is under way. A reload keeps the place the operator scrolled to (the line at the top of the
// view stays there); a view at the top of the page stays at the top, with the newest line. Links
// lead only to local files: the log page's link to the report shows the report (reloaded in its
// place until the operator goes back), a link elsewhere (the logo's web address) leaves the page
// shown, and a reload of any other page shows the log page again. It prints its page.

#include "ui/base/DocumentViewBase.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEngineView>

namespace ui::app {

class LogView : public QWebEngineView, public base::DocumentViewBase {
    Q_OBJECT
public:
    static constexpr int kReloadGatherMilliseconds = 250;

    LogView(CVarnoluxDoc& doc, QWidget* parent);
    ~LogView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Log; }
    QWidget* Widget() override { return this; }
    void ReloadPage() override;
    // The page's address: the document's log page as a file URL.
    static QUrl PageUrl(const CVarnoluxDoc& doc);
    // Reloads asked for so far.
    int Reloads() const { return reloads_; }
    // Loads of the page made so far (the first one included): what the view redrew.
    int PageLoads() const { return pageLoads_; }
    // File Print: the page on the shared printer, after the print dialog, printed in the background
    // (LogPagePrint).
    void Print();

private:
    // Starts the gathering timer for a reload asked for, unless one runs or a load is under way.
    void ScheduleReload();
    void StartReload();
    // Loads address; the view counts as loading until the browser reports the load finished.
    void LoadPage(const QUrl& address);

    int reloads_ = 0;
    int pageLoads_ = 0;
    bool reloadAsked_ = false;
    bool loading_ = false;
    QElapsedTimer lastLoad_;
    QTimer gather_;
};

} // namespace ui::app
