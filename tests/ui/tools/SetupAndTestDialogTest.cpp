// The setup and test dialog over a document: its fields and the settings they write, the loop
// test, and the PLC and scan tests against plc-sim and qvt-sim on 127.0.0.1.
#include "Components.h"
#include "DialogTestSupport.h"

#include "document/TestKeys.h"
#include "ui/tools/OctetAddressEdit.h"
#include "ui/tools/SensorCommunication.h"

#include "kortabase/new_database.h"
#include "plcsim/simulator.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackQvt.h"

#include "afx/NativePath.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <sqlite3.h>

#include <algorithm>
#include <regex>

using namespace dialog_test;

namespace {

// A view that counts how often the document asked it to repaint.
class CountingView : public DocumentView {
public:
    explicit CountingView(DocumentViewKind kind) : kind_(kind) {}
    DocumentViewKind Kind() const override { return kind_; }
    void Invalidate() override { ++invalidated; }
    int invalidated = 0;

private:
    DocumentViewKind kind_;
};

int CountRows(const std::string& database, const char* table) {
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

} // namespace

class SetupAndTestDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Environment> env;
    std::unique_ptr<CVarnoluxDoc> doc;

    ui::tools::SensorCommunication* Open() {
        doc->OnSetupAndTest();
        auto* dialog = QApplication::topLevelWidgets().isEmpty() ? nullptr : FindDialog();
        if (dialog == nullptr || !dialog->isVisible())
            qFatal("the setup and test dialog is not up");
        return dialog;
    }
    static ui::tools::SensorCommunication* FindDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ui::tools::SensorCommunication*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    static void DeleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    void init() {
        env = std::make_unique<Environment>();
        doc = std::make_unique<CVarnoluxDoc>();
    }
    void cleanup() {
        env->ui->OnPump({});
        doc.reset();
        DeleteLaterNow();
        QVERIFY(FindDialog() == nullptr);
        env.reset();
    }

    void opensWithTheSettingsAndNoDefaultButton() {
        env->profile->WriteProfileInt(afx::kProfileSection, "PLC_IP_1", 10);
        env->profile->WriteProfileInt(afx::kProfileSection, "PLC_IP_4", 77);
        doc->RandomTestDefectCount = 42;
        doc->RandomLoopDelay = 2.5;
        doc->GetDefectImagesOn = 0;
        doc->GetSensorImagesOn = 1;
        ui::tools::SensorCommunication* dialog = Open();
        QCOMPARE(doc->SetupDialogOpen, 1);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Setup And Test"));
        QVERIFY(!dialog->isModal());
        QCOMPARE(Child<ui::tools::OctetAddressEdit>(dialog, "qvtAddress")->Octets(),
                 (std::array<int, 4>{1, 2, 3, 4}));
        QCOMPARE(Child<ui::tools::OctetAddressEdit>(dialog, "plcAddress")->Octets(),
                 (std::array<int, 4>{10, 2, 3, 77}));
        // The default the line stores to, as it is used.
        const std::string path = Child<QLineEdit>(dialog, "databasePath")->text().toStdString();
        QCOMPARE(path, env->home.string() + "/DefectiveVehicles.sqlite");
        QCOMPARE(path, VehicleDatabasePath().str());
        QCOMPARE(Child<QLineEdit>(dialog, "numDefects")->text(), QStringLiteral("42"));
        QCOMPARE(Child<QLineEdit>(dialog, "timeDelay")->text(), QStringLiteral("2.5"));
        QVERIFY(!Child<QCheckBox>(dialog, "defectImages")->isChecked());
        QVERIFY(Child<QCheckBox>(dialog, "wholeImages")->isChecked());
        QVERIFY(!Child<QPushButton>(dialog, "go")->isChecked());
        QVERIFY(Child<QPushButton>(dialog, "stop")->isChecked());
        QVERIFY(!Child<QLineEdit>(dialog, "vehicleId")->isVisible());
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        // Enter in a field presses nothing: no loop starts and nothing is shown.
        QTest::keyClick(Child<QLineEdit>(dialog, "numDefects"), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(env->MessageTexts().empty());
        QCOMPARE(doc->RandomLoopRun, 0);
        // A second opening while it is up is refused.
        doc->OnSetupAndTest();
        QCOMPARE(env->MessageTexts(), std::vector<std::string>{"The setup and test dialog is already up."});
    }

    void numberFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("inDocument");
        QTest::newRow("defects above 500") << "numDefects"
                                           << "600"
                                           << "500"
                                           << "DatabaseMaxTestDefects"
                                           << "500" << 500.0;
        QTest::newRow("defects below 0") << "numDefects"
                                         << "-3"
                                         << "0"
                                         << "DatabaseMaxTestDefects"
                                         << "0" << 0.0;
        // Letters are refused as they are typed; the digits that follow still count.
        QTest::newRow("defects with letters") << "numDefects"
                                              << "abc600"
                                              << "500"
                                              << "DatabaseMaxTestDefects"
                                              << "500" << 500.0;
        QTest::newRow("defects with a fraction") << "numDefects"
                                                 << "4.5e"
                                                 << "45"
                                                 << "DatabaseMaxTestDefects"
                                                 << "45" << 45.0;
        QTest::newRow("delay with letters") << "timeDelay"
                                            << "x2.5s"
                                            << "2.5"
                                            << "LoopDelay1"
                                            << "2.5" << 2.5;
        QTest::newRow("defects in range") << "numDefects"
                                          << "12"
                                          << "12"
                                          << "DatabaseMaxTestDefects"
                                          << "12" << 12.0;
        QTest::newRow("delay with a fraction") << "timeDelay"
                                               << "12.5"
                                               << "12.5"
                                               << "LoopDelay1"
                                               << "12.5" << 12.5;
        QTest::newRow("delay above 500") << "timeDelay"
                                         << "900"
                                         << "500.0"
                                         << "LoopDelay1"
                                         << "500" << 500.0;
        QTest::newRow("delay below 0") << "timeDelay"
                                       << "-1"
                                       << "0.0"
                                       << "LoopDelay1"
                                       << "0" << 0.0;
    }
    void numberFields() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, entry);
        QFETCH(QString, stored);
        QFETCH(double, inDocument);
        ui::tools::SensorCommunication* dialog = Open();
        auto* edit = Child<QLineEdit>(dialog, field.toLatin1().constData());
        Retype(edit, typed);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(QString::fromStdString(env->Text(entry.toLatin1().constData())), stored);
        const double value =
            field == QLatin1String("numDefects") ? doc->RandomTestDefectCount : doc->RandomLoopDelay;
        QCOMPARE(value, inDocument);
        // A new document starts from what was written.
        CVarnoluxDoc next;
        QCOMPARE(field == QLatin1String("numDefects") ? next.RandomTestDefectCount : next.RandomLoopDelay,
                 inDocument);
    }

    // One changed octet writes the whole address; a blank octet reads 0.
    void addresses_data() {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<int>("octet");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QList<int>>("written");
        QTest::newRow("PLC last octet") << "plcAddress" << 3 << "200"
                                        << "PLC_IP_" << QList<int>{1, 2, 3, 200};
        QTest::newRow("PLC first blank") << "plcAddress" << 0 << ""
                                         << "PLC_IP_" << QList<int>{0, 2, 3, 4};
        QTest::newRow("QVT second octet") << "qvtAddress" << 1 << "168"
                                          << "QVT_IP_" << QList<int>{1, 168, 3, 4};
    }
    void addresses() {
        QFETCH(QString, editor);
        QFETCH(int, octet);
        QFETCH(QString, typed);
        QFETCH(QString, prefix);
        QFETCH(QList<int>, written);
        ui::tools::SensorCommunication* dialog = Open();
        auto* address = Child<ui::tools::OctetAddressEdit>(dialog, editor.toLatin1().constData());
        Retype(address->Field(octet), typed);
        for (int i = 0; i < 4; ++i) {
            const QByteArray entry = prefix.toLatin1() + QByteArray::number(i + 1);
            QVERIFY(env->Has(entry.constData()));
            QCOMPARE(env->Int(entry.constData()), written[i]);
        }
    }

    // The scan options go where the document reads them, so a new document starts with them.
    void scanOptionsReachTheNextDocument() {
        doc->GetDefectImagesOn = 1;
        doc->GetSensorImagesOn = 0;
        ui::tools::SensorCommunication* dialog = Open();
        ClickBox(Child<QCheckBox>(dialog, "defectImages"));
        ClickBox(Child<QCheckBox>(dialog, "wholeImages"));
        QCOMPARE(doc->GetDefectImagesOn, 0);
        QCOMPARE(doc->GetSensorImagesOn, 1);
        CVarnoluxDoc next;
        QCOMPARE(next.GetDefectImagesOn, 0);
        QCOMPARE(next.GetSensorImagesOn, 1);
        QVERIFY(!env->Has("GetAndStoreDefectmages"));
        QVERIFY(!env->Has("loopDelay"));
    }

    // Typing repoints nothing; Enter or moving on to another field writes the path and logs it, Esc
    // drops it.
    void databasePathIsWrittenWhenConfirmed_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("written");
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
    }
    void databasePathIsWrittenWhenConfirmed() {
        QFETCH(int, key);
        QFETCH(bool, written);
        const std::string shown = VehicleDatabasePath().str();
        ui::tools::SensorCommunication* dialog = Open();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* field = Child<QLineEdit>(dialog, "databasePath");
        Retype(field, QStringLiteral("/data/line 4/vehicles.sqlite"));
        QVERIFY(!env->Has("VEHICLE_DATABASE"));
        QCOMPARE(VehicleDatabasePath().str(), shown);
        QTest::keyClick(field, Qt::Key(key));
        const std::string expected = written ? "/data/line 4/vehicles.sqlite" : shown;
        QCOMPARE(VehicleDatabasePath().str(), expected);
        QCOMPARE(env->Has("VEHICLE_DATABASE"), written);
        const std::string log = ReadText(afx::NativePath(doc->LogFilePath).str());
        QCOMPARE(log.find("The vehicle database is now /data/line 4/vehicles.sqlite") != std::string::npos,
                 written);
        // On a line of its own in the log view.
        const std::string page = ReadText(afx::NativePath(doc->LogPagePath).str());
        QCOMPARE(
            std::regex_search(page, std::regex(R"(<BR>\d+\) The vehicle database is now /data/line 4/)")),
            written);
    }

    void escapeLetsTheCommandOpenItAgain() {
        ui::tools::SensorCommunication* dialog = Open();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(doc->SetupDialogOpen, 0);
        QPointer<ui::tools::SensorCommunication> first(dialog);
        QVERIFY(Open()->isVisible());
        QVERIFY(first.isNull());
        QCOMPARE(doc->SetupDialogOpen, 1);
        QVERIFY(env->MessageTexts().empty());
    }

    // Go runs the loop until Stop, which is pressed inside the loop's event pumping.
    void goRunsTheLoopUntilStop() {
        doc->Certified = 1;
        ui::tools::SensorCommunication* dialog = Open();
        Retype(Child<QLineEdit>(dialog, "numDefects"), QStringLiteral("5"));
        int pumps = 0;
        bool goShownPushed = false;
        env->ui->OnPump([&] {
            if (++pumps == 3) {
                goShownPushed = Child<QPushButton>(dialog, "go")->isChecked() &&
                                !Child<QPushButton>(dialog, "stop")->isChecked();
                QTest::mouseClick(Child<QPushButton>(dialog, "stop"), Qt::LeftButton);
            }
        });
        QTest::mouseClick(Child<QPushButton>(dialog, "go"), Qt::LeftButton);
        QVERIFY(goShownPushed);
        QCOMPARE(pumps, 3);
        QCOMPARE(doc->CurrentDefects.defects.GetSize(), 5);
        QCOMPARE(doc->RandomLoopBusy, 0);
        QVERIFY(!Child<QPushButton>(dialog, "go")->isChecked());
        QVERIFY(Child<QPushButton>(dialog, "stop")->isChecked());
    }

    // Esc and a second opening inside the running loop: the first dialog goes only once its Go
    // handler has returned, and the new one stops the loop.
    void closingInsideTheLoopKeepsTheDialogUntilItReturns() {
        doc->Certified = 1;
        ui::tools::SensorCommunication* first = Open();
        QPointer<ui::tools::SensorCommunication> firstAlive(first);
        QPointer<ui::tools::SensorCommunication> second;
        bool firstAliveInLoop = false;
        env->ui->OnPump([&] {
            if (second)
                return;
            QTest::keyClick(first, Qt::Key_Escape);
            second = Open();
            firstAliveInLoop = !firstAlive.isNull();
            QTest::mouseClick(Child<QPushButton>(second.data(), "go"),
                              Qt::LeftButton); // refused: a loop runs
            QTest::mouseClick(Child<QPushButton>(second.data(), "stop"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(first, "go"), Qt::LeftButton);
        QVERIFY(firstAliveInLoop);
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QCOMPARE(doc->RandomLoopBusy, 0);
        DeleteLaterNow();
        QVERIFY(firstAlive.isNull());
        QVERIFY(second);
        QCOMPARE(doc->SetupDialogOpen, 1);
    }

    void clearDefects() {
        doc->Certified = 1;
        doc->RunRandomDefectLoop(TRUE);
        QVERIFY(doc->CurrentDefects.defects.GetSize() > 0);
        CountingView cad(DocumentViewKind::Cad), mask(DocumentViewKind::Mask),
            bitmap(DocumentViewKind::Bitmap);
        doc->AddView(&cad);
        doc->AddView(&mask);
        doc->AddView(&bitmap);
        ui::tools::SensorCommunication* dialog = Open();
        QTest::mouseClick(Child<QPushButton>(dialog, "clearDefects"), Qt::LeftButton);
        QCOMPARE(doc->CurrentDefects.defects.GetSize(), 0);
        QVERIFY(cad.invalidated > 0 && mask.invalidated > 0 && bitmap.invalidated > 0);
        QVERIFY(env->MessageTexts().empty());
        doc->RemoveView(&cad);
        doc->RemoveView(&mask);
        doc->RemoveView(&bitmap);
    }

    // Test_PLC reads the vehicle from plc-sim at the address in the dialog.
    void testPlc_data() {
        QTest::addColumn<int>("bodyStyle");
        QTest::addColumn<QString>("paint");
        QTest::addColumn<bool>("plcUp");
        QTest::addColumn<QString>("message");
        QTest::newRow("sedan") << 1 << "RD" << true
                               << "Vehicle CID: 20261207   Vehicle Style: SEDAN  Vehicle Color: RD RED";
        QTest::newRow("wagon")
            << 2 << "SM" << true
            << "Vehicle CID: 20261207   Vehicle Style: WAGON  Vehicle Color: SM SILVER METALLIC";
        QTest::newRow("style 3")
            << 3 << "ZZ" << true
            << "Vehicle CID: 20261207   Vehicle Style: INVALID  Vehicle Color: ZZ UNKNOWN";
        QTest::newRow("no PLC") << 1 << "RD" << false << "PLC Error:  ";
    }
    void testPlc() {
        QFETCH(int, bodyStyle);
        QFETCH(QString, paint);
        QFETCH(bool, plcUp);
        QFETCH(QString, message);
        QVERIFY(RegisterComponents(env->home));
        plcsim::Simulator plc;
        plc.Start();
        plc.LoadVehicle({20261207, static_cast<int16_t>(bodyStyle), paint.toStdString()});
        const uint16_t port = plc.Port();
        if (!plcUp)
            plc.Stop();
        setenv("VARNOLUX_PLC_PORT", std::to_string(port).c_str(), 1);
        setenv("VARNOLUX_PLC_TIMEOUT_MS", "2000", 1);
        ui::tools::SensorCommunication* dialog = Open();
        auto* address = Child<ui::tools::OctetAddressEdit>(dialog, "plcAddress");
        const std::array<QString, 4> octets{"127", "0", "0", "1"};
        for (int i = 0; i < 4; ++i)
            Retype(address->Field(i), octets[static_cast<std::size_t>(i)]);
        QTest::mouseClick(Child<QPushButton>(dialog, "testPlc"), Qt::LeftButton);
        const auto messages = env->MessageTexts();
        QCOMPARE(messages.size(), std::size_t(1));
        if (plcUp)
            QCOMPARE(QString::fromStdString(messages[0]), message);
        else
            QVERIFY2(messages[0].rfind(message.toStdString(), 0) == 0 &&
                         messages[0].size() > message.toStdString().size(),
                     messages[0].c_str());
        QCOMPARE(env->ui->Messages()[0].type & MB_ICONMASK, plcUp ? MB_ICONINFORMATION : MB_ICONERROR);
        doc.reset();
        ReleaseComponents();
        plc.Stop();
    }

    // Go pressed while a scan step waits for the inspection system: the loop does not start, the
    // operator is told why, and the buttons show no running loop.
    void goWhileAScanStepRunsSaysWhy() {
        env->profile->WriteProfileInt(afx::kProfileSection, document::kTestKeysEntry, 1);
        QVERIFY(RegisterComponents(env->home));
        const std::string database = (env->home / "vehicles.sqlite").string();
        kortabase::CreateDatabaseFile(database);
        env->profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", database.c_str());
        qvtsim::Simulator qvt;
        qvt.SetDefects({{10, 20, 2, 2, 4}, {50, 60, 3, 1, 3}});
        QvtLinkConfig saved;
        QvtLinkGetConfig(&saved);
        QVERIFY(test_support::UseLoopbackQvt(*env->profile, qvt.Port()));
        doc = std::make_unique<CVarnoluxDoc>();
        doc->GetDefectImagesOn = 0;
        doc->Certified = 1;
        doc->OnNewEmptyBodyStyle();
        for (CDib* tool : {doc->ToolMask[0], doc->ToolMask[1]})
            std::fill(tool->Bits(), tool->Bits() + tool->ImageSize(), uint8_t(255));

        ui::tools::SensorCommunication* dialog = Open();
        auto* go = Child<QPushButton>(dialog, "go");
        auto* stop = Child<QPushButton>(dialog, "stop");
        bool pressedInStep = false;
        bool goReleased = false;
        std::vector<std::string> said;
        env->ui->OnPump([&] {
            if (pressedInStep || !doc->ScanStepRunning())
                return;
            pressedInStep = true;
            QTest::mouseClick(go, Qt::LeftButton);
            goReleased = !go->isChecked() && stop->isChecked();
            said = env->MessageTexts();
        });
        QTest::mouseClick(Child<QPushButton>(dialog, "getDefects"), Qt::LeftButton);
        QVERIFY(pressedInStep);
        QVERIFY(goReleased);
        QCOMPARE(said.size(), std::size_t(1));
        QVERIFY2(said[0].find("while a scan is being processed") != std::string::npos, said[0].c_str());
        QCOMPARE(doc->RandomLoopRun, 0);
        QCOMPARE(doc->RandomLoopBusy, 0);
        // The scan went on with its own defects.
        QCOMPARE(env->MessageTexts().back(), std::string("2 defects were stored to the database"));
        QVERIFY(!go->isChecked());
        env->ui->OnPump({});
        doc.reset();
        QvtLinkSetConfig(&saved);
        ReleaseComponents();
    }

    // "Get Defects From QVT": one scan-complete sequence with a test vehicle against qvt-sim, stored
    // into the vehicle database; uncertified, nothing is fetched and the last count is shown. Where
    // the installation has not enabled test keys, the command is refused and changes nothing.
    void getDefectsFromQvt_data() {
        QTest::addColumn<bool>("testKeys");
        QTest::addColumn<bool>("certified");
        QTest::addColumn<int>("stored");
        QTest::newRow("certified") << true << true << 3;
        QTest::newRow("not certified") << true << false << 0;
        QTest::newRow("test keys off") << false << true << 0;
    }
    void getDefectsFromQvt() {
        QFETCH(bool, testKeys);
        QFETCH(bool, certified);
        QFETCH(int, stored);
        if (testKeys)
            env->profile->WriteProfileInt(afx::kProfileSection, document::kTestKeysEntry, 1);
        QVERIFY(RegisterComponents(env->home));
        const std::string database = (env->home / "vehicles.sqlite").string();
        kortabase::CreateDatabaseFile(database);
        env->profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", database.c_str());
        qvtsim::Simulator qvt;
        qvt.SetDefects({{10, 20, 2, 2, 4}, {50, 60, 3, 1, 3}, {120, 150, 1, 1, 1}});
        QvtLinkConfig saved;
        QvtLinkGetConfig(&saved);
        QVERIFY(test_support::UseLoopbackQvt(*env->profile, qvt.Port()));
        doc = std::make_unique<CVarnoluxDoc>();
        doc->GetDefectImagesOn = 0;
        doc->Certified = certified ? 1 : 0;
        // The test vehicle is a sedan or a wagon: both styles are there, all tool area.
        doc->OnNewEmptyBodyStyle();
        for (CDib* tool : {doc->ToolMask[0], doc->ToolMask[1]})
            std::fill(tool->Bits(), tool->Bits() + tool->ImageSize(), uint8_t(255));
        doc->CurrentVehicle.cid = 555;

        ui::tools::SensorCommunication* dialog = Open();
        QTest::mouseClick(Child<QPushButton>(dialog, "getDefects"), Qt::LeftButton);

        if (testKeys) {
            QCOMPARE(env->MessageTexts().back(),
                     std::to_string(stored) + " defects were stored to the database");
            QCOMPARE(doc->CurrentVehicle.cid, 1);
        } else {
            QCOMPARE(env->MessageTexts(),
                     std::vector<std::string>{
                         "This test command stores a test vehicle in the vehicle database "
                         "and is turned off on this installation.\n(Setting TestKeysEnabled)"});
            QCOMPARE(doc->CurrentVehicle.cid, 555);
        }
        const bool processed = testKeys && certified;
        QCOMPARE(CountRows(database, "Defects"), stored);
        QCOMPARE(CountRows(database, "Vehicles"), processed ? 1 : 0);
        const auto requests = qvt.Requests();
        QCOMPARE(std::count(requests.begin(), requests.end(), qvtsim::Command::GetDefectList),
                 processed ? 1 : 0);
        // The test opened its own connection and closed it again.
        QVERIFY(!QVTIsConnected());
        doc.reset();
        QvtLinkSetConfig(&saved);
        ReleaseComponents();
    }
};

QTEST_MAIN(SetupAndTestDialogTest)
#include "SetupAndTestDialogTest.moc"
