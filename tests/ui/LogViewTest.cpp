// The log view shows the page the document writes, and every log view of the document reloads on
// the next log line. The page's text is read back from the browser.
#include "ui/app/LogView.h"
#include "ui/app/Application.h"
#include "ui/app/ChildFrame.h"
#include "ui/app/MainFrame.h"
#include "ui/app/SplashWindow.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"

#include "UiTestSupport.h"

#include "document/VarnoluxDoc.h"
#include "support/BuildPaths.h"

#include "document/OperationLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <optional>

using namespace ui::base;
using namespace ui::app;

namespace {

// One read of the page, made once the view has no load under way and made again if a load started
// meanwhile: a read during a reload reaches the new document before its text is in, while the view
// still paints the page before it. ask starts the read and hands its answer to the function given.
QVariant ReadShownPage(LogView* view, const std::function<void(std::function<void(QVariant)>)>& ask) {
    QVariant value;
    QElapsedTimer clock;
    clock.start();
    do {
        while (view->page()->isLoading() && clock.elapsed() < 20000)
            QTest::qWait(20);
        int started = 0;
        const QMetaObject::Connection counting =
            QObject::connect(view, &QWebEngineView::loadStarted, view, [&started] { ++started; });
        auto answer = std::make_shared<std::optional<QVariant>>();
        ask([answer](QVariant v) { *answer = std::move(v); });
        QElapsedTimer wait;
        wait.start();
        while (!answer->has_value() && wait.elapsed() < 10000)
            QTest::qWait(20);
        QObject::disconnect(counting);
        value = answer->value_or(QVariant());
        if (started == 0 && !view->page()->isLoading())
            break;
    } while (clock.elapsed() < 20000);
    return value;
}

QString PageText(LogView* view) {
    return ReadShownPage(
               view,
               [view](auto give) { view->page()->toPlainText([give](const QString& text) { give(text); }); })
        .toString();
}

QVariant Evaluate(LogView* view, const QString& script) {
    return ReadShownPage(view, [view, script](auto give) {
        view->page()->runJavaScript(script, [give](const QVariant& result) { give(result); });
    });
}

// Each image of the page: whether the browser loaded and decoded it.
QStringList PageImagesShown(LogView* view) {
    return Evaluate(view, "Array.from(document.images).map(i => i.src.split('/').pop() + ' ' + "
                          "(i.complete && i.naturalWidth > 0))")
        .toStringList();
}

double ScrollY(LogView* view) {
    return Evaluate(view, "window.scrollY").toDouble();
}

// The line the operator reads at the top of the view: the first text of the page not wholly above it.
QString TopLine(LogView* view) {
    return Evaluate(view, "(function () {"
                          "  var w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
                          "  for (var n = w.nextNode(); n; n = w.nextNode()) {"
                          "    if (n.nodeValue.trim() === '') continue;"
                          "    var r = document.createRange(); r.selectNodeContents(n);"
                          "    if (r.getBoundingClientRect().bottom > 0) return n.nodeValue;"
                          "  }"
                          "  return '';"
                          "})()")
        .toString();
}

// Turns the mouse wheel over the page by notches (negative: towards the end of the page).
void Wheel(LogView* view, int notches) {
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

// Clicks the image of the page whose file is named image, as the operator would; false when the page
// has no such image on the screen. A click that reaches the page's link sets window.varnoluxLinkClicked.
bool ClickImage(LogView* view, const QString& image) {
    const QVariantList centre =
        Evaluate(view,
                 QStringLiteral("(function () {"
                                "  document.addEventListener('click', function (e) {"
                                "    if (e.target.closest('a')) window.varnoluxLinkClicked = true;"
                                "  }, true);"
                                "  var i = Array.from(document.images).find(i => i.src.endsWith('/%1'));"
                                "  if (!i) return [];"
                                "  var r = i.getBoundingClientRect();"
                                "  return [r.left + r.width / 2, r.top + r.height / 2];"
                                "})()")
                     .arg(image))
            .toList();
    if (centre.size() != 2)
        return false;
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    const QPoint at(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()));
    if (!target->rect().contains(at))
        return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    return true;
}

// A started program with a new document whose log view is open and shows the page.
struct LogViewProgram {
    ui_test::TestHome home;
    ui_test::MessageBoxAnswers boxes;
    Application app;
    CVarnoluxDoc* doc = nullptr;
    LogView* view = nullptr;

    bool Open() {
        if (app.Start({}).has_value())
            return false;
        if (SplashWindow::Shown())
            SplashWindow::Shown()->Hide();
        doc = app.FileNew();
        if (!doc || !CommandLayer::Instance().Execute(cmd::kOpenLogView))
            return false;
        view = dynamic_cast<LogView*>(app.Frame()->ActiveView());
        return view != nullptr;
    }
    ~LogViewProgram() {
        if (doc)
            doc->SetModifiedFlag(FALSE);
    }
};

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT

private slots:
    void logViewShowsWhatTheDocumentWrites() {
        ui_test::TestHome home;
        ui_test::MessageBoxAnswers boxes;
        Application app;
        QVERIFY(!app.Start({}).has_value());
        if (SplashWindow::Shown())
            SplashWindow::Shown()->Hide();
        CVarnoluxDoc* doc = app.FileNew();
        doc->AddToLog("Body 4711 & its <defects>", 1);

        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenLogView));
        auto* first = dynamic_cast<LogView*>(app.Frame()->ActiveView());
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(first->url(), LogView::PageUrl(*doc), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(first).contains("Body 4711 & its <defects>"), 20000);

        // A second log view; the next line reloads both.
        QVERIFY(app.Frame()->OpenFrame(*doc, DocumentViewKind::Log));
        auto* second = dynamic_cast<LogView*>(app.Frame()->ActiveView());
        QVERIFY(second && second != first);
        const int firstReloads = first->Reloads();
        const int secondReloads = second->Reloads();
        doc->AddToLog("Scanner processing complete.", 1);
        QCOMPARE(first->Reloads(), firstReloads + 1);
        QCOMPARE(second->Reloads(), secondReloads + 1);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(first).contains("Scanner processing complete."), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(second).contains("Scanner processing complete."), 20000);
        QVERIFY(PageText(second).contains("Body 4711"));
        // The start-up folder was new: the program put the page's images there.
        QTRY_COMPARE_WITH_TIMEOUT(PageImagesShown(first),
                                  QStringList({"orlinde.gif true", "GoToReport.gif true"}), 20000);
        doc->SetModifiedFlag(FALSE);
    }

    void burstOfAScanStepReachesTheView() {
        ui_test::TestHome home;
        ui_test::MessageBoxAnswers boxes;
        Application app;
        QVERIFY(!app.Start({}).has_value());
        if (SplashWindow::Shown())
            SplashWindow::Shown()->Hide();
        CVarnoluxDoc* doc = app.FileNew();
        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenLogView));
        auto* view = dynamic_cast<LogView*>(app.Frame()->ActiveView());
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), LogView::PageUrl(*doc), 20000);

        // A certified document without a vehicle or a connection: one scan-complete step logs the
        // scan, the ignored defects, the failed arming and the closing dashes.
        doc->Certified = 1;
        doc->CurrentVehicle.valid = 0;
        doc->OnScanComplete();
        for (const char* line :
             {"Scanner processing complete.", "no vehicle information has been obtained",
              "Can't arm QVT. No connection.", "-----------------------------------------------------------"})
            QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains(line), 20000);
        doc->Certified = 0;
        doc->SetModifiedFlag(FALSE);
    }

    // A wheel scroll stays put while lines arrive: the line at the top of the view stays there. Back
    // at the top, the view follows the newest line.
    void reloadKeepsThePlaceTheOperatorScrolledTo() {
        LogViewProgram program;
        QVERIFY(program.Open());
        LogView* view = program.view;
        for (int i = 1; i <= 150; ++i)
            program.doc->AddToLog(QStringLiteral("Older line %1 of the shift").arg(i).toLatin1().constData(),
                                  1);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains("Older line 150 of the shift"), 20000);

        Wheel(view, -4);
        QTRY_VERIFY_WITH_TIMEOUT(ScrollY(view) > 100, 10000);
        QTest::qWait(300); // the scroll comes to rest
        const QString read = TopLine(view);
        QVERIFY2(read.contains("Older line") && !read.contains("line 150 "), qPrintable(read));

        for (int i = 1; i <= 12; ++i) {
            program.doc->AddToLog(QStringLiteral("New line %1").arg(i).toLatin1().constData(), 1);
            QTest::qWait(60);
        }
        QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains("New line 12"), 20000);
        QVERIFY(view->PageLoads() >= 2);
        QTRY_COMPARE_WITH_TIMEOUT(TopLine(view), read, 5000);
        QTest::qWait(2 * LogView::kReloadGatherMilliseconds);
        QCOMPARE(TopLine(view), read);

        // At the top the newest line shows, and goes on showing as lines come.
        Wheel(view, 40);
        QTRY_COMPARE_WITH_TIMEOUT(ScrollY(view), 0.0, 10000);
        program.doc->AddToLog("The newest line", 1);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains("The newest line"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(TopLine(view).endsWith(") The newest line"), 5000);
        QCOMPARE(ScrollY(view), 0.0);
    }

    // However fast lines come, the view reloads its page at most once per gathering interval, and
    // shows the last line in the end.
    void reloadsAreGathered() {
        LogViewProgram program;
        QVERIFY(program.Open());
        LogView* view = program.view;
        QTRY_VERIFY_WITH_TIMEOUT(!view->url().isEmpty(), 20000);
        QTest::qWait(2 * LogView::kReloadGatherMilliseconds);
        const int asked = view->Reloads();
        const int loads = view->PageLoads();
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 60; ++i) {
            program.doc->AddToLog(QStringLiteral("Burst line %1").arg(i).toLatin1().constData(), 1);
            QTest::qWait(10);
        }
        QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains("Burst line 60"), 20000);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(view->Reloads(), asked + 60);
        const int made = view->PageLoads() - loads;
        QVERIFY(made >= 1);
        QVERIFY2(made <= elapsed / LogView::kReloadGatherMilliseconds + 1,
                 qPrintable(QStringLiteral("%1 loads in %2 ms").arg(made).arg(elapsed)));
    }

    // The logo's link leads out of the program: a click on it leaves the log page in the view, and the
    // next lines show there. The link to the report shows the report, kept through the next reloads,
    // and the report's link leads back to the log page.
    void linksOfTheLogPage() {
        LogViewProgram program;
        QVERIFY(program.Open());
        LogView* view = program.view;
        CVarnoluxDoc& doc = *program.doc;
        const QUrl logPage = LogView::PageUrl(doc);
        doc.WriteShiftReport(1); // the report's link page, as on a run's first line
        doc.AddToLog("Before the click", 1);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains("Before the click"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(PageImagesShown(view),
                                  QStringList({"orlinde.gif true", "GoToReport.gif true"}), 20000);

        QVERIFY(ClickImage(view, "orlinde.gif"));
        QTest::qWait(1000);
        QCOMPARE(view->url(), logPage);
        QVERIFY(PageText(view).contains("Before the click"));
        QVERIFY(Evaluate(view, "window.varnoluxLinkClicked === true").toBool()); // the click reached the link
        doc.AddToLog("After the click", 1);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains("After the click"), 20000);
        QCOMPARE(view->url(), logPage);

        const QUrl report = QUrl::fromLocalFile(program.home.Path() + "/report1.htm");
        QVERIFY(ClickImage(view, "GoToReport.gif"));
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), report, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(PageImagesShown(view), QStringList({"GoToLog.gif true"}), 20000);
        const int loads = view->PageLoads();
        doc.AddToLog("While the report is shown", 1);
        QTRY_VERIFY_WITH_TIMEOUT(view->PageLoads() > loads, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(PageImagesShown(view), QStringList({"GoToLog.gif true"}), 20000);
        QCOMPARE(view->url(), report);

        QVERIFY(ClickImage(view, "GoToLog.gif"));
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), logPage, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains("While the report is shown"), 20000);
    }

    // The 300th line without the operator's input suspends the view's reloads; the view shows the two
    // notices of the suspension, and then stays as it is until the operator turns the mouse wheel over
    // it: the view then shows the resumption and the lines held back.
    void suspensionShowsItsNoticesAndAWheelResumes() {
        LogViewProgram program;
        QVERIFY(program.Open());
        LogView* view = program.view;
        CVarnoluxDoc& doc = *program.doc;
        while (doc.LogRing.linesSinceResume < document::kLogSuspendAfter - 1)
            doc.AddToLog(
                QStringLiteral("Quiet line %1").arg(doc.LogRing.linesSinceResume + 1).toLatin1().constData(),
                1);
        // The view has shown the line before the suspension and has no reload pending.
        QTRY_VERIFY_WITH_TIMEOUT(
            PageText(view).contains(QStringLiteral("Quiet line %1").arg(document::kLogSuspendAfter - 1)),
            20000);
        QTest::qWait(2 * LogView::kReloadGatherMilliseconds);
        QTRY_VERIFY_WITH_TIMEOUT(
            PageText(view).contains(QStringLiteral("Quiet line %1").arg(document::kLogSuspendAfter - 1)),
            20000);

        doc.AddToLog("The line that suspends", 1);
        QCOMPARE(doc.LogRing.linesSinceResume, document::kLogSuspendAfter + 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            PageText(view).contains("***** Real time updates of the log/report window has been suspended."),
            20000);
        QVERIFY(PageText(view).contains("***** No recent user activity has been detected."));

        doc.AddToLog("A line after the suspension", 1);
        QTest::qWait(4 * LogView::kReloadGatherMilliseconds);
        QVERIFY(!PageText(view).contains("A line after the suspension"));

        Wheel(view, -1);
        QTRY_VERIFY_WITH_TIMEOUT(
            PageText(view).contains("***** Real time updates of the log/report window has been resumed."),
            20000);
        const QString shown = PageText(view);
        QVERIFY(shown.contains("***** User activity has been detected."));
        QVERIFY(shown.contains("A line after the suspension"));
    }

    // File > Close of a document with a log view that had the operator's input (under the sanitizers:
    // no event reaches a view half destroyed); the program goes on.
    void closingADocumentWithItsLogView() {
        LogViewProgram program;
        QVERIFY(program.Open());
        QPointer<LogView> view = program.view;
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), LogView::PageUrl(*program.doc), 20000);
        QWidget* input = view->focusProxy() ? view->focusProxy() : view.data();
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(input, Qt::Key_Down);
        program.doc->SetModifiedFlag(FALSE);
        QAction* close = CommandLayer::Instance().Action(cmd::kFileClose);
        QTRY_VERIFY(close->isEnabled());
        ui_test::ChooseFromMenu(*program.app.Frame(), "&File", close);
        program.doc = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 10000);
        QTRY_VERIFY(program.app.Frame()->Frames().empty());
        QVERIFY(program.boxes.Texts().isEmpty());
        CVarnoluxDoc* again = program.app.FileNew();
        QVERIFY(again);
        again->SetModifiedFlag(FALSE);
    }

    // Closed while the page has the keyboard: the browser's parts, going, hand the keyboard on as a key
    // event that passes the program's input watch.
    void closingADocumentWhileItsLogViewHasTheKeyboard() {
        LogViewProgram program;
        QVERIFY(program.Open());
        QPointer<LogView> view = program.view;
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), LogView::PageUrl(*program.doc), 20000);
        program.app.Frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program.app.Frame()));
        QWidget* input = view->focusProxy() ? view->focusProxy() : view.data();
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(input->hasFocus());
        program.doc->SetModifiedFlag(FALSE);
        QVERIFY(CommandLayer::Instance().Execute(cmd::kFileClose));
        program.doc = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 10000);
        QTRY_VERIFY(program.app.Frame()->Frames().empty());
        QVERIFY(program.boxes.Texts().isEmpty());
    }

    void pageImagesAreWrittenWhereMissingAndKeptWhereThere() {
        ui_test::TestHome home;
        ui_test::MessageBoxAnswers boxes;
        const QString own = home.Path() + "/GoToLog.gif";
        QFile mine(own);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("the operator's own");
        mine.close();
        Application app;
        QVERIFY(!app.Start({}).has_value());
        if (SplashWindow::Shown())
            SplashWindow::Shown()->Hide();
        QCOMPARE(FileBytes(own), QByteArray("the operator's own"));
        for (const char* image :
             {"GoToReport.gif", "LightGreyBrick.gif", "Rpt1BackGround.gif", "orlinde.gif"}) {
            const QString written = home.Path() + "/" + image;
            QCOMPARE(FileBytes(written),
                     FileBytes(QString::fromStdString(test_support::SourcePath("res/")) + image));
            QVERIFY(QFileInfo(written).permissions() & QFileDevice::WriteOwner);
        }
    }
};

QTEST_MAIN(LogViewTest)
#include "LogViewTest.moc"
