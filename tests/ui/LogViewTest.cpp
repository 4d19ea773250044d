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

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWebEnginePage>

using namespace ui::base;
using namespace ui::app;

namespace {

QString PageText(LogView* view) {
    QString text;
    bool done = false;
    view->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QTest::qWait(20);
    return text;
}

// Each image of the page: whether the browser loaded and decoded it.
QStringList PageImagesShown(LogView* view) {
    QStringList shown;
    bool done = false;
    view->page()->runJavaScript("Array.from(document.images).map(i => i.src.split('/').pop() + ' ' + "
                                "(i.complete && i.naturalWidth > 0))",
                                [&](const QVariant& result) {
                                    shown = result.toStringList();
                                    done = true;
                                });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QTest::qWait(20);
    return shown;
}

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
