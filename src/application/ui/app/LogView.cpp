#include "ui/app/LogView.h"
#include "ui/app/LogPagePrint.h"

#include "ui/base/CommandIds.h"
#include "ui/base/SharedPrinter.h"

#include "afx/NativePath.h"
#include "document/VarnoluxDoc.h"

#include <QDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>

namespace ui::app {

namespace {

// A load that has not finished after this long no longer holds the next reload back.
constexpr qint64 kLoadLimitMilliseconds = 5000;

// Runs in every page the view shows. As a page goes, it notes the line at the top of the view and
// how far above or below the view's top edge that line began (or that the view was at the top);
// the next page puts the same line at the same place, once its text is there and again once its
// images are in. The log page holds one text node a line, newest first; a page whose noted line is
// gone (or another page, such as the report) keeps the scroll offset instead.
constexpr const char* kKeepPlaceScript = R"JS(
(function () {
  'use strict';
  var key = 'varnoluxLogPlace:';
  function lines() {
    var out = [];
    if (!document.body)
      return out;
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (var n = walker.nextNode(); n; n = walker.nextNode())
      if (n.nodeValue.trim() !== '')
        out.push(n);
    return out;
  }
  function box(node) {
    var range = document.createRange();
    range.selectNodeContents(node);
    return range.getBoundingClientRect();
  }
  function place() {
    if (window.scrollY < 1)
      return {top: true};
    var all = lines();
    var lo = 0, hi = all.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (box(all[mid]).bottom <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < all.length)
      return {text: all[lo].nodeValue, offset: box(all[lo]).top, y: window.scrollY};
    return {y: window.scrollY};
  }
  function restore(p) {
    if (p.top) {
      window.scrollTo(0, 0);
      return;
    }
    if (typeof p.text === 'string') {
      var all = lines();
      for (var i = 0; i < all.length; ++i)
        if (all[i].nodeValue === p.text) {
          window.scrollBy(0, box(all[i]).top - p.offset);
          return;
        }
    }
    window.scrollTo(0, p.y);
  }
  if ('scrollRestoration' in history)
    history.scrollRestoration = 'manual';
  var saved = null;
  if (window.name.indexOf(key) === 0) {
    try {
      saved = JSON.parse(window.name.substring(key.length));
    } catch (e) {
      saved = null;
    }
    window.name = '';
  }
  if (saved) {
    restore(saved);
    if (document.readyState !== 'complete')
      window.addEventListener('load', function () { restore(saved); });
  }
  window.addEventListener('pagehide', function () {
    window.name = key + JSON.stringify(place());
  });
})();
)JS";

// The view shows the program's own pages, which are local files: the log page and the report that it
// links to (which links back). A link to anything else, such as the logo's web address, leaves the page
// shown as it is.
class LocalPagesOnly : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return url.isLocalFile(); }
};

QUrl LocalFileUrl(const CString& path) {
    const CString native = afx::NativePath(path);
    return QUrl::fromLocalFile(QString::fromLocal8Bit(native.GetString(), native.GetLength()));
}

bool SameFile(const QUrl& a, const QUrl& b) {
    return a.isLocalFile() && b.isLocalFile() &&
           QDir::cleanPath(a.toLocalFile()) == QDir::cleanPath(b.toLocalFile());
}

} // namespace

LogView::LogView(CVarnoluxDoc& doc, QWidget* parent) : QWebEngineView(parent), base::DocumentViewBase(doc) {
    setObjectName("LogView");
    setContextMenuPolicy(Qt::NoContextMenu);
    setPage(new LocalPagesOnly(this));
    QWebEngineScript keepPlace;
    keepPlace.setName(QStringLiteral("varnolux-keep-place"));
    keepPlace.setSourceCode(QString::fromLatin1(kKeepPlaceScript));
    keepPlace.setInjectionPoint(QWebEngineScript::DocumentReady);
    keepPlace.setWorldId(QWebEngineScript::MainWorld);
    keepPlace.setRunsOnSubFrames(false);
    page()->scripts().insert(keepPlace);

    gather_.setSingleShot(true);
    connect(&gather_, &QTimer::timeout, this, &LogView::StartReload);
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        loading_ = true;
        lastLoad_.start();
    });
    connect(this, &QWebEngineView::loadFinished, this, [this] {
        loading_ = false;
        gather_.stop();
        ScheduleReload();
    });

    doc.RefreshLogViews();
    // The first load shows the page as it stands: it answers the reload just asked for.
    reloadAsked_ = false;
    gather_.stop();
    LoadPage(PageUrl(doc));
    OnCommand(base::cmd::kFilePrint, [this] { Print(); });
}

LogView::~LogView() {
    // The browser's own destruction may still signal a load: it must not reach this part of the view.
    disconnect(this, nullptr, this, nullptr);
    gather_.stop();
}

void LogView::Print() {
    if (base::ChooseOnePagePrint(this))
        LogPagePrint::Start(PageUrl(Document()));
}

QUrl LogView::PageUrl(const CVarnoluxDoc& doc) {
    return LocalFileUrl(doc.LogPagePath);
}

void LogView::ReloadPage() {
    ++reloads_;
    reloadAsked_ = true;
    ScheduleReload();
}

void LogView::ScheduleReload() {
    if (!reloadAsked_ || gather_.isActive())
        return;
    qint64 wait = 0;
    if (lastLoad_.isValid()) {
        const qint64 since = lastLoad_.elapsed();
        wait = (loading_ ? kLoadLimitMilliseconds : kReloadGatherMilliseconds) - since;
    }
    gather_.start(static_cast<int>(std::max<qint64>(wait, 0)));
}

void LogView::StartReload() {
    if (!reloadAsked_)
        return;
    if (loading_ && lastLoad_.elapsed() < kLoadLimitMilliseconds) {
        ScheduleReload();
        return;
    }
    reloadAsked_ = false;
    // The report the operator went to from the log page is loaded anew; whatever else is shown gives
    // way to the log page. A load, not a browser reload: a reload right after a load may find no
    // committed page to reload and do nothing.
    const QUrl report = LocalFileUrl(Document().Report1Path);
    LoadPage(SameFile(url(), report) ? report : PageUrl(Document()));
}

void LogView::LoadPage(const QUrl& address) {
    ++pageLoads_;
    // Under way from here, not from the browser's report of its start: a fresh view reports it
    // only once its renderer runs, often after a gathered reload would be due, and that reload
    // must wait for this load instead of cutting it off with a second one.
    loading_ = true;
    lastLoad_.start();
    load(address);
}

} // namespace ui::app
