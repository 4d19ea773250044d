// Closing the operator program while vehicles wait to be stored and no spool can take them: the status
// pane says they are only in memory, File > Exit asks first and names them, and closing anyway names
// them in the log as lost, once, when the program really ends. Vehicles that a spool can take by then are
// written there without a question.
#include "ui/app/Registration.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"

#include "RunningProgram.h"

#include "afx/ProfileSettings.h"
#include "document/ComponentObjects.h"
#include "document/DocumentManager.h"
#include "document/VarnoluxDoc.h"
#include "document/VehicleSpool.h"
#include "document/VehiclesInFlight.h"
#include "document/WaitingVehicles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

using namespace ui::base;

namespace {

void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QString ReadLogs(const QString& home) {
    QString all;
    QDirIterator it(home + "/VarnoluxLogs", {"VarnoluxLog*"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

} // namespace

class WaitingVehiclesCloseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::RunningProgram> program;
    CVarnoluxDoc* doc = nullptr;
    QStringList named; // the lines that named a vehicle of a test

    ui::app::MainFrame& Frame() { return program->Frame(); }
    QString Home() { return program->Home().Path(); }

    // The program's document, open in its window.
    void OpenDocument() {
        QStringList errors;
        QVERIFY(ui::app::RegisterProgram(ui::app::DefaultRegistrationPaths(), errors));
        doc = program->App().FileNew();
        QVERIFY(doc);
    }
    // Vehicle CID 4713 in its scan in the open document; what names it goes to named.
    void VehicleInItsScan() {
        doc->HoldVehicleInScan(
            document::ServedVehicle::Held(4713, [this](const CString& line) { named << line.GetString(); }));
    }
    static QString InScanQuestion() {
        return "The scan of vehicle CID 4713 is not complete: the vehicle is not stored yet.\n\n"
               "This vehicle is lost if Varnolux closes now.  Close anyway?";
    }
    // File > Close's: only the document goes.
    static QString InScanCloseQuestion() {
        return "The scan of vehicle CID 4713 is not complete: the vehicle is not stored yet.\n\n"
               "This vehicle is lost if the document closes now.  Close anyway?";
    }
    static QStringList NamedNotStored() {
        return {"***** Error: Vehicle CID 4713 was served by the PLC but neither stored nor spooled. *****"};
    }

    // Two vehicles that the database cannot take (its folder is a file) and that neither spool can
    // take (the state folder is a file too).
    void TwoVehiclesOnlyInMemory() {
        OpenDocument();
        WriteFile(Home() + "/line", "not a folder");
        WriteFile(Home() + "/state", "not a folder");
        const std::string database = (Home() + "/line/DefectiveVehicles.sqlite").toStdString();
        afx::Profile().WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", database.c_str());
        for (int32_t cid : {4711, 4712}) {
            document::SpooledVehicle v;
            v.cid = cid;
            v.style = 1;
            v.repairable = 1;
            v.defects.push_back({4, 6.0, 1, 1, 2, 3, 0, 0, 1, 99999, 99999, 99999});
            document::StoreInLineOrder(v, {}, [this](const CString& line) { doc->AddToLog(line, 1); });
        }
        QCOMPARE(document::VehiclesInMemoryOnly(), (std::vector<int32_t>{4711, 4712}));
    }
    void ChooseExit() {
        ui_test::ChooseFromMenu(Frame(), "&File", CommandLayer::Instance().Action(cmd::kAppExit));
    }
    void ChooseClose() {
        ui_test::ChooseFromMenu(Frame(), "&File", CommandLayer::Instance().Action(cmd::kFileClose));
    }

    // Two vehicles only in memory and a changed document; File > Exit, Yes at the question, then Cancel at
    // "Save changes to …?": the program stays open.
    void RefuseTheCloseAtTheSaveQuestion() {
        TwoVehiclesOnlyInMemory();
        doc->SetModifiedFlag(TRUE);
        program->Boxes().Queue(QMessageBox::Yes);
        program->Boxes().Queue(QMessageBox::Cancel);
        ChooseExit();
        QTRY_COMPARE(program->Boxes().Texts().size(), 2);
        QVERIFY2(program->Boxes().Texts().back().startsWith("Save changes to "),
                 qPrintable(program->Boxes().Texts().back()));
        QTest::qWait(200);
        QVERIFY(Frame().isVisible());
    }

private slots:
    void init() {
        named.clear();
        program = std::make_unique<ui_test::RunningProgram>();
        QVERIFY(program->Start());
    }
    void cleanup() {
        program.reset();
        document::ReleaseComponentObjects();
        document::ForgetWaitingVehicles();
        document::ForgetServedMarks();
    }

    void closingAsksFirstAndNamesTheVehiclesKeptOnlyInMemory() {
        TwoVehiclesOnlyInMemory();
        auto* pane = Frame().findChild<QLabel*>("WaitingVehicles");
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(pane->isVisible(), 5000);
        QCOMPARE(pane->text(),
                 QString("2 vehicles wait to be stored in the database, 2 of them only in memory"));
        QCOMPARE(pane->toolTip(), QString("2 only in memory, lost if the program ends (CID 4711, CID 4712)"));

        // No: the program stays, with its document and the vehicles.
        program->Boxes().Queue(QMessageBox::No);
        ChooseExit();
        QTRY_COMPARE(program->Boxes().Texts().size(), 1);
        const QString question = program->Boxes().Texts().front();
        QVERIFY2(
            question.contains("2 vehicles wait to be stored in the database and are kept only in memory"),
            qPrintable(question));
        QVERIFY2(question.contains("CID 4711, CID 4712"), qPrintable(question));
        QVERIFY2(question.endsWith("These vehicles are lost if Varnolux closes now.  Close anyway?"),
                 qPrintable(question));
        QTest::qWait(200);
        QVERIFY(Frame().isVisible());
        QCOMPARE(program->App().Documents().Documents().size(), size_t(1));
        QCOMPARE(document::WaitingVehicleCount(), 2);

        // Yes: the program closes, and the log names both as lost.
        program->Boxes().Clear();
        program->Boxes().Queue(QMessageBox::Yes);
        ChooseExit();
        QTRY_VERIFY(!Frame().isVisible());
        QCOMPARE(program->Boxes().Texts().size(), 1);
        const QString log = ReadLogs(Home());
        for (const char* cid : {"4711", "4712"})
            QVERIFY2(
                log.contains(QString("Vehicle CID %1 is lost: the program ends while it is kept neither in "
                                     "the database nor on disk.")
                                 .arg(cid)),
                qPrintable(log));
        QCOMPARE(program->App().ExitStatus(), 1);
    }

    // Yes at the question, then Cancel at "Save changes to …?": the program stays and names nothing,
    // and once the state folder can be written the vehicles go there, with nothing named lost. A second
    // close asks once and names once.
    void aRefusedCloseNamesNothing() {
        RefuseTheCloseAtTheSaveQuestion();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(program->App().Documents().Documents().size(), size_t(1));
        QVERIFY2(!ReadLogs(Home()).contains("is lost: the program ends"), qPrintable(ReadLogs(Home())));

        // No at the save question this time: asked once more, and each vehicle named once.
        program->Boxes().Clear();
        program->Boxes().Queue(QMessageBox::Yes);
        program->Boxes().Queue(QMessageBox::No);
        ChooseExit();
        QTRY_VERIFY(!Frame().isVisible());
        QCOMPARE(program->Boxes().Texts().size(), 2);
        const QString log = ReadLogs(Home());
        for (const char* cid : {"4711", "4712"})
            QCOMPARE(log.count(QString("Vehicle CID %1 is lost").arg(cid)), 1);
        QCOMPARE(program->App().ExitStatus(), 1);
    }

    void aCloseRefusedAndThenKeptOnDiskNamesNoVehicle() {
        RefuseTheCloseAtTheSaveQuestion();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::remove(Home() + "/state"));
        program->Boxes().Clear();
        program->Boxes().Queue(QMessageBox::No);
        ChooseExit();
        QTRY_VERIFY(!Frame().isVisible());
        QCOMPARE(program->Boxes().Texts().size(), 1);
        QVERIFY2(!ReadLogs(Home()).contains("is lost: the program ends"), qPrintable(ReadLogs(Home())));
        QVERIFY(document::VehiclesInMemoryOnly().empty());
        QCOMPARE(program->App().ExitStatus(), 0);
    }

    // A vehicle whose scan started and has not completed is named in the question with those waiting in
    // memory, and as lost when the program closes anyway; no later start names it again.
    void theVehicleInItsScanIsNamedWithThem() {
        TwoVehiclesOnlyInMemory();
        doc->HoldVehicleInScan(
            document::ServedVehicle::Held(4713, [serial = doc->Serial()](const CString& line) {
                if (CVarnoluxDoc* open = CVarnoluxDoc::WithSerial(serial))
                    open->AddToLog(line, 1);
            }));
        program->Boxes().Queue(QMessageBox::Yes);
        ChooseExit();
        QTRY_VERIFY(!Frame().isVisible());
        QCOMPARE(program->Boxes().Texts().size(), 1);
        const QString question = program->Boxes().Texts().front();
        QVERIFY2(question.contains("CID 4711, CID 4712"), qPrintable(question));
        QVERIFY2(question.contains("The scan of vehicle CID 4713 is not complete"), qPrintable(question));
        const QString log = ReadLogs(Home());
        for (const char* cid : {"4711", "4712", "4713"})
            QCOMPARE(log.count(QString("Vehicle CID %1 is lost").arg(cid)), 1);
        QCOMPARE(program->App().ExitStatus(), 1);
    }

    // One vehicle in its scan and none waiting: the question speaks of that one vehicle.
    void aLoneVehicleInItsScanIsAskedAboutAsOne() {
        OpenDocument();
        doc->HoldVehicleInScan(document::ServedVehicle::Held(4713, {}));
        program->Boxes().Queue(QMessageBox::No);
        ChooseExit();
        QTRY_COMPARE(program->Boxes().Texts().size(), 1);
        QCOMPARE(program->Boxes().Texts().front(), InScanQuestion());
        QTest::qWait(200);
        QVERIFY(Frame().isVisible());
        doc->GiveUpVehicleInScan().Abandon();
    }

    // File > Close of the document whose vehicle is in its scan asks as File > Exit asks: No keeps the
    // document open with its vehicle, Yes closes it and names the vehicle once, and the program's end
    // says that it lost one.
    void closingTheDocumentAsksAboutItsVehicleInItsScan() {
        OpenDocument();
        VehicleInItsScan();
        program->Boxes().Queue(QMessageBox::No);
        ChooseClose();
        QTRY_COMPARE(program->Boxes().Texts().size(), 1);
        QCOMPARE(program->Boxes().Texts().front(), InScanCloseQuestion());
        QTest::qWait(200);
        QCOMPARE(program->App().Documents().Documents().size(), size_t(1));
        QCOMPARE(doc->VehicleInScan(), 4713);
        QVERIFY(named.isEmpty());

        program->Boxes().Queue(QMessageBox::Yes);
        ChooseClose();
        QTRY_VERIFY(program->App().Documents().Documents().empty());
        doc = nullptr;
        QCOMPARE(program->Boxes().Texts().size(), 2);
        QCOMPARE(named, NamedNotStored());
        QVERIFY(Frame().isVisible());
        ChooseExit();
        QTRY_VERIFY(!Frame().isVisible());
        QCOMPARE(program->Boxes().Texts().size(), 2);
        QCOMPARE(program->App().ExitStatus(), 1);
    }

    // The close of the document's last child window asks the same: No keeps window and document, Yes
    // closes both and names the vehicle.
    void closingItsLastWindowAsksAboutTheVehicleInItsScan() {
        OpenDocument();
        VehicleInItsScan();
        QCOMPARE(Frame().MdiArea()->subWindowList().size(), 1);
        QPointer<QMdiSubWindow> window = Frame().MdiArea()->subWindowList().front();
        program->Boxes().Queue(QMessageBox::No);
        QVERIFY(!window->close());
        QCOMPARE(program->Boxes().Texts().size(), 1);
        QCOMPARE(program->Boxes().Texts().front(), InScanCloseQuestion());
        QVERIFY(window && window->isVisible());
        QCOMPARE(program->App().Documents().Documents().size(), size_t(1));
        QVERIFY(named.isEmpty());

        program->Boxes().Queue(QMessageBox::Yes);
        window->close();
        QTRY_VERIFY(!window);
        QVERIFY(program->App().Documents().Documents().empty());
        doc = nullptr;
        QCOMPARE(named, NamedNotStored());
    }

    // Vehicles waiting in memory are not lost when a document closes: File > Close asks nothing about
    // them, and they still wait (File > Exit asks about them).
    void closingTheDocumentLeavesTheVehiclesWaitingInMemory() {
        TwoVehiclesOnlyInMemory();
        ChooseClose();
        QTRY_VERIFY(program->App().Documents().Documents().empty());
        doc = nullptr;
        QVERIFY(program->Boxes().Texts().isEmpty());
        QCOMPARE(document::VehiclesInMemoryOnly(), (std::vector<int32_t>{4711, 4712}));
        QVERIFY(named.isEmpty());
    }

    // The state folder can be written again by the time the program closes: the vehicles go there and
    // nothing is asked.
    void vehiclesASpoolTakesAtCloseAreKeptWithoutAQuestion() {
        TwoVehiclesOnlyInMemory();
        QVERIFY(QFile::remove(Home() + "/state"));
        ChooseExit();
        QTRY_VERIFY(!Frame().isVisible());
        QVERIFY(program->Boxes().Texts().isEmpty());
        QVERIFY(document::VehiclesInMemoryOnly().empty());
        const QString second = QString::fromStdString(
            document::SecondSpoolFolderOf((Home() + "/line/DefectiveVehicles.sqlite").toStdString()));
        QVERIFY2(second.startsWith(Home() + "/state/varnolux/spool/"), qPrintable(second));
        QCOMPARE(QDir(second).entryList({"*.vehicle"}, QDir::Files).size(), 2);
        QCOMPARE(program->App().ExitStatus(), 0);
    }
};

QTEST_MAIN(WaitingVehiclesCloseTest)
#include "WaitingVehiclesCloseTest.moc"
