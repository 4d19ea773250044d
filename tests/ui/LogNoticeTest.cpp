// The operation log's file that cannot be written, as the operator sees it: a notice on the status bar
// naming the file and the lines kept in memory, no message box, and the notice gone once the file has
// taken every line.
#include "RunningProgram.h"

#include "document/VarnoluxDoc.h"

#include <QFile>
#include <QLabel>
#include <QTest>

using namespace ui::app;

class LogNoticeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::RunningProgram> program;

private slots:
    void init() {
        program = std::make_unique<ui_test::RunningProgram>();
        QVERIFY(program->Start());
    }
    void cleanup() { program.reset(); }

    void anUnwritableLogIsNoticedOnTheStatusBarWithoutABox() {
        // A file where the log folder goes: neither the log file nor its page can be made.
        const QString folder = program->Home().Path() + "/VarnoluxLogs";
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CVarnoluxDoc* doc = program->App().FileNew();
        QVERIFY(doc);
        doc->AddToLog("Scanner processing complete.", 1);
        const QString file = folder + QString("/VarnoluxLog%1.htm").arg(doc->LogNumber);

        auto* pane = program->Frame().findChild<QLabel*>("LogNotice");
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(pane->isVisible(), 5000);
        QVERIFY2(pane->text().startsWith("The log file " + file + " cannot be written ("),
                 qPrintable(pane->text()));
        QVERIFY2(pane->text().contains(" lines wait in memory"), qPrintable(pane->text()));
        QCOMPARE(program->Boxes().Texts(), QStringList());

        QVERIFY(QFile::remove(folder));
        doc->AddToLog("the folder is back", 1);
        QTRY_VERIFY_WITH_TIMEOUT(!pane->isVisible(), 5000);
        QFile log(file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.indexOf("Scanner processing complete.<BR>\n") <
                text.indexOf("the folder is back<BR>\n"));
        QVERIFY(text.indexOf("Scanner processing complete.<BR>\n") > 0);
    }
};

QTEST_MAIN(LogNoticeTest)
#include "LogNoticeTest.moc"
