// The database tools dialog over a document, with the database component on an SQLite vehicle
// database in a temporary folder and the fiducial archive beside it.
#include "Components.h"
#include "DialogTestSupport.h"

#include "ui/tools/CDialogDBTools.h"

#include "document/ComponentObjects.h"
#include "document/DocumentFile.h"
#include "document/DocumentManager.h"
#include "document/WaitingVehicles.h"
#include "kortabase/new_database.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

using namespace dialog_test;

namespace {

struct SeededVehicle {
    int cid;
    int style;
    int color;
    std::vector<int> repairTypes; // one defect each, at (10 i, 20 i, 30 i)
    int fiducialSensor;
    int fiducialCount;
    double fiducialReference; // every fiducial of the vehicle has this reference result
};

// 1001 a red sedan, 1002 a black wagon, 1003 stored with a style no document has.
const std::vector<SeededVehicle> kVehicles{
    {1001, 1, 5, {3, 4, 4}, 0, 1, 11.0},
    {1002, 2, 2, {3}, 1, 2, 22.0},
    {1003, 7, 1, {4, 4}, 3, 1, 33.0},
};

CFeducialInfo* Fiducial(double reference) {
    auto* info = new CFeducialInfo(8, 8, 20, 20, 29, 29);
    info->referenceResult = reference;
    info->Process();
    return info;
}

class Sql {
public:
    explicit Sql(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Sql() { sqlite3_close(db_); }
    bool Exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    int Int(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

// The fiducials of a document, sensor by sensor, as their reference results.
std::vector<std::vector<double>> FiducialReferences(const CVarnoluxDoc& doc) {
    std::vector<std::vector<double>> out(document::kSensorCount);
    for (int s = 0; s < document::kSensorCount; ++s)
        for (const CFeducialInfo* info : doc.FiducialLists[s])
            out[static_cast<std::size_t>(s)].push_back(info->referenceResult);
    return out;
}

// The document's own data, which no stored vehicle has: the second style current, a fiducial on
// sensor 2 and two defects not yet processed.
void GiveOwnData(CVarnoluxDoc& doc) {
    doc.OnNewEmptyBodyStyle();
    QCOMPARE(doc.StyleCount, 2);
    doc.CurrentStyle = 1;
    doc.FiducialLists[2].Add(Fiducial(99.0));
    for (float x : {70.0f, 80.0f}) {
        auto* defect = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
        *defect = QvtDefectRecord{x, 5.0f, 1.0f, 1.0f, 1.0f};
        doc.CurrentDefects.defects.Add(defect);
    }
}

std::vector<float> DefectXs(const CVarnoluxDoc& doc) {
    std::vector<float> out;
    for (const void* p : doc.CurrentDefects.defects)
        out.push_back(static_cast<const QvtDefectRecord*>(p)->X);
    return out;
}

const std::vector<float> kOwnDefectXs{70.0f, 80.0f};

std::vector<int> DefectClasses(const CVarnoluxDoc& doc) {
    std::vector<int> out;
    for (int i = 0; i < doc.CurrentDefects.defects.GetSize(); ++i)
        out.push_back(doc.CurrentDefects.records[i].defectClass);
    return out;
}

} // namespace

class DatabaseToolsDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Environment> env;
    std::unique_ptr<CVarnoluxDoc> doc;
    std::string database;
    std::vector<std::vector<double>> ownFiducials;

    void Seed() {
        database = (env->home / "vehicles.sqlite").string();
        kortabase::CreateDatabaseFile(database);
        env->profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", database.c_str());
        CString archive;
        GetFiducialArchivePath(archive);
        Sql sql(database);
        CVarnoluxDoc seeder;
        for (const SeededVehicle& v : kVehicles) {
            for (auto& list : seeder.FiducialLists) {
                for (CFeducialInfo* info : list)
                    delete info;
                list.RemoveAll();
            }
            for (int i = 0; i < v.fiducialCount; ++i)
                seeder.FiducialLists[v.fiducialSensor].Add(Fiducial(v.fiducialReference));
            const int position = seeder.AppendFiducialArchiveEntry(v.cid, archive);
            QVERIFY(position >= 0);
            QVERIFY(sql.Exec(
                "INSERT INTO Vehicles (CID, VehicleStyle, VehicleColor, FiducialsArchivePosition) VALUES (" +
                std::to_string(v.cid) + "," + std::to_string(v.style) + "," + std::to_string(v.color) + "," +
                std::to_string(position) + ")"));
            const int id = sql.Int("SELECT MAX(VehicleID) FROM Vehicles");
            for (std::size_t i = 0; i < v.repairTypes.size(); ++i) {
                const std::string c = std::to_string(10.0 * double(i + 1));
                QVERIFY(sql.Exec("INSERT INTO Defects (VehicleID, DefectBCPositionX, DefectBCPositionY, "
                                 "DefectBCPositionZ, DefectBCNormalVectorX, DefectBCNormalVectorY, "
                                 "DefectBCNormalVectorZ, RepairMaskEdgeX, RepairMaskEdgeY, RepairMaskEdgeZ, "
                                 "RepairType) VALUES (" +
                                 std::to_string(id) + "," + c + ",2," + std::to_string(v.cid) +
                                 ",0,0,1,5,6,7," + std::to_string(v.repairTypes[i]) + ")"));
            }
        }
    }

    ui::tools::CDialogDBTools* Open() {
        doc->OnDatabaseTools();
        return FindDialog();
    }
    static ui::tools::CDialogDBTools* FindDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ui::tools::CDialogDBTools*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    static void Enter(ui::tools::CDialogDBTools* dialog, const char* field, int value) {
        auto* edit = Child<QLineEdit>(dialog, field);
        Retype(edit, QString::number(value));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    static QString Field(ui::tools::CDialogDBTools* dialog, const char* name) {
        return Child<QLineEdit>(dialog, name)->text();
    }
    static QStringList Fields(ui::tools::CDialogDBTools* dialog) {
        QStringList out;
        for (const char* name : {"cid", "id", "color", "style", "numDefects"})
            out << Field(dialog, name);
        return out;
    }

private slots:
    void init() {
        env = std::make_unique<Environment>();
        QVERIFY(RegisterComponents(env->home));
        Seed();
        doc = std::make_unique<CVarnoluxDoc>();
        GiveOwnData(*doc);
        ownFiducials = FiducialReferences(*doc);
        env->ui->Clear();
    }
    void cleanup() {
        doc.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(FindDialog() == nullptr);
        ReleaseComponents();
        env.reset();
    }

    void lookUp_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("currentStyle");
        QTest::addColumn<QList<int>>("classes");
        QTest::addColumn<int>("fiducialSensor");
        QTest::addColumn<QList<double>>("fiducials");
        QTest::addColumn<QString>("message");
        QTest::newRow("by CID") << QByteArray("cid") << 1001 << QStringList{"1001", "1", "RED", "SEDAN", "3"}
                                << 0 << QList<int>{2, 3, 3} << 0 << QList<double>{11.0} << QString();
        QTest::newRow("by ID") << QByteArray("id") << 2 << QStringList{"1002", "2", "BLACK", "WAGON", "1"}
                               << 1 << QList<int>{2} << 1 << QList<double>{22.0, 22.0} << QString();
        QTest::newRow("CID not stored") << QByteArray("cid") << 4242 << QStringList{"0", "0", "", "", "0"}
                                        << 0 << QList<int>{} << 2 << QList<double>{99.0} << QString();
        QTest::newRow("style the document lacks")
            << QByteArray("cid") << 1003 << QStringList{"1003", "3", "WHITE", "INVALID", "2"} << 1
            << QList<int>{} << 2 << QList<double>{99.0}
            << QString("Vehicle CID 1003 was stored with body style 7");
    }
    void lookUp() {
        QFETCH(QByteArray, field);
        QFETCH(int, key);
        QFETCH(QStringList, shown);
        QFETCH(int, currentStyle);
        QFETCH(QList<int>, classes);
        QFETCH(int, fiducialSensor);
        QFETCH(QList<double>, fiducials);
        QFETCH(QString, message);
        ui::tools::CDialogDBTools* dialog = Open();
        QVERIFY(dialog);
        QCOMPARE(doc->DatabaseToolOpen, 1);
        Enter(dialog, field.constData(), key);
        QCOMPARE(Fields(dialog), shown);
        QCOMPARE(doc->CurrentStyle, currentStyle);
        const std::vector<int> loaded = DefectClasses(*doc);
        QCOMPARE(QList<int>(loaded.begin(), loaded.end()), classes);
        const auto refs = FiducialReferences(*doc);
        QCOMPARE(QList<double>(refs[fiducialSensor].begin(), refs[fiducialSensor].end()), fiducials);
        const auto messages = env->MessageTexts();
        if (message.isEmpty())
            QVERIFY(messages.empty());
        else
            QVERIFY(messages.size() == 1 && QString::fromStdString(messages[0]).startsWith(message));
        if (!classes.isEmpty()) {
            const IwVector3d& p = doc->CurrentDefects.points[0];
            QCOMPARE(p.x, 10.0);
            QCOMPARE(p.z, double(shown[0].toInt()));
            QCOMPARE(doc->CurrentDefects.records[0].edgePoint.y, 6.0);
            QCOMPARE(doc->CurrentDefects.step2Done, 1);
            QCOMPARE(env->Int("DT_LAST_CID"), shown[0].toInt());
        }
    }

    // Next and Previous walk the vehicles by ID; Enter with unchanged fields looks nothing up.
    void nextAndPrevious() {
        ui::tools::CDialogDBTools* dialog = Open();
        Enter(dialog, "cid", 1001);
        QTest::mouseClick(Child<QPushButton>(dialog, "next"), Qt::LeftButton);
        QCOMPARE(Fields(dialog), (QStringList{"1002", "2", "BLACK", "WAGON", "1"}));
        QCOMPARE(DefectClasses(*doc), std::vector<int>{2});
        QCOMPARE(FiducialReferences(*doc)[1], (std::vector<double>{22.0, 22.0}));
        QCOMPARE(doc->CurrentStyle, 1);
        QTest::mouseClick(Child<QPushButton>(dialog, "previous"), Qt::LeftButton);
        QCOMPARE(Fields(dialog), (QStringList{"1001", "1", "RED", "SEDAN", "3"}));
        QCOMPARE(FiducialReferences(*doc)[0], std::vector<double>{11.0});
        QCOMPARE(doc->CurrentStyle, 0);
        QTest::keyClick(Child<QLineEdit>(dialog, "cid"), Qt::Key_Return);
        QCOMPARE(Fields(dialog), (QStringList{"1001", "1", "RED", "SEDAN", "3"}));
        QVERIFY(env->MessageTexts().empty());
    }

    // A vehicle whose defects cannot be read: Previous shows it after the error, Next does not.
    void failedDefectQuery() {
        ui::tools::CDialogDBTools* dialog = Open();
        Enter(dialog, "cid", 1001);
        QVERIFY(Sql(database).Exec("ALTER TABLE Defects RENAME TO Gone"));
        QTest::mouseClick(Child<QPushButton>(dialog, "next"), Qt::LeftButton);
        QCOMPARE(Field(dialog, "id"), QStringLiteral("2"));
        QCOMPARE(Field(dialog, "cid"), QStringLiteral("1001"));
        QCOMPARE(env->MessageTexts().size(), std::size_t(1));
        QVERIFY(env->MessageTexts()[0].rfind("Error: ", 0) == 0);
        Retype(Child<QLineEdit>(dialog, "id"), QStringLiteral("3"));
        QTest::mouseClick(Child<QPushButton>(dialog, "previous"), Qt::LeftButton);
        QCOMPARE(Fields(dialog), (QStringList{"1002", "2", "BLACK", "WAGON", "-1"}));
        QCOMPARE(env->MessageTexts().size(), std::size_t(2));
        QCOMPARE(doc->CurrentDefects.defects.GetSize(), 0);
    }

    void deleteVehicle_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<int>("vehiclesLeft");
        QTest::addColumn<int>("defectsLeft");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("yes") << IDYES << false << 2 << 3 << QStringList{"0", "0", "", "", "0"};
        QTest::newRow("no") << IDNO << false << 3 << 6 << QStringList{"1001", "1", "RED", "SEDAN", "3"};
        QTest::newRow("yes, the database refuses")
            << IDYES << true << 3 << 6 << QStringList{"1001", "1", "RED", "SEDAN", "3"};
    }
    void deleteVehicle() {
        QFETCH(int, answer);
        QFETCH(bool, failing);
        QFETCH(int, vehiclesLeft);
        QFETCH(int, defectsLeft);
        QFETCH(QStringList, shown);
        // The vehicle row's delete fails after its defect rows went: one transaction keeps both.
        if (failing)
            QVERIFY(Sql(database).Exec("CREATE TRIGGER refuse BEFORE DELETE ON Vehicles BEGIN "
                                       "SELECT RAISE(ABORT, 'vehicles are kept'); END"));
        ui::tools::CDialogDBTools* dialog = Open();
        Enter(dialog, "cid", 1001);
        env->ui->AnswerNext(answer);
        QTest::mouseClick(Child<QPushButton>(dialog, "deleteVehicle"), Qt::LeftButton);
        const auto messages = env->MessageTexts();
        QCOMPARE(messages[0], std::string("Are you sure you want to delete vehicle\nCID = 1001    ID = 1"));
        if (failing) {
            QCOMPARE(messages.size(), std::size_t(2));
            QVERIFY2(messages[1].find("could not be deleted") != std::string::npos, messages[1].c_str());
            QVERIFY(messages[1].find("vehicles are kept") != std::string::npos);
        } else {
            QCOMPARE(messages.size(), std::size_t(1));
        }
        QCOMPARE(Fields(dialog), shown);
        Sql sql(database);
        QCOMPARE(sql.Int("SELECT COUNT(*) FROM Vehicles"), vehiclesLeft);
        QCOMPARE(sql.Int("SELECT COUNT(*) FROM Defects"), defectsLeft);
    }

    // "Delete Vehicle" is there only while the CID and ID fields show a vehicle that was found: a click
    // with none asks nothing and deletes nothing.
    void deleteNeedsAShownVehicle() {
        ui::tools::CDialogDBTools* dialog = Open();
        QVERIFY(dialog);
        auto* remove = Child<QPushButton>(dialog, "deleteVehicle");
        const auto clickDelete = [&] {
            env->ui->AnswerNext(IDYES);
            QTest::mouseClick(remove, Qt::LeftButton);
        };
        struct Step {
            const char* what;
            std::function<void()> act;
            bool enabled;
        };
        const Step steps[] = {
            {"opened", [] {}, false},
            {"CID found", [&] { Enter(dialog, "cid", 1001); }, true},
            {"another ID typed", [&] { Retype(Child<QLineEdit>(dialog, "id"), QStringLiteral("3")); }, false},
            {"the found ID typed back", [&] { Retype(Child<QLineEdit>(dialog, "id"), QStringLiteral("1")); },
             true},
            {"CID not stored", [&] { Enter(dialog, "cid", 4242); }, false},
            {"Next to a stored vehicle",
             [&] { QTest::mouseClick(Child<QPushButton>(dialog, "next"), Qt::LeftButton); }, true},
            {"deleted", clickDelete, false},
        };
        for (const Step& step : steps) {
            step.act();
            QVERIFY2(remove->isEnabled() == step.enabled, step.what);
            if (!step.enabled) {
                const std::size_t asked = env->MessageTexts().size();
                QTest::mouseClick(remove, Qt::LeftButton);
                QVERIFY2(env->MessageTexts().size() == asked, step.what);
            }
        }
        // The one deletion was of the vehicle Next showed.
        QCOMPARE(env->MessageTexts().back(),
                 std::string("Are you sure you want to delete vehicle\nCID = 1001    ID = 1"));
        Sql sql(database);
        QCOMPARE(sql.Int("SELECT COUNT(*) FROM Vehicles"), 2);
        QCOMPARE(sql.Int("SELECT COUNT(*) FROM Vehicles WHERE CID = 1001"), 0);
    }

    // A vehicle this program stored and the operator then deleted is no longer among the vehicles the
    // program names as missing when a backup is restored over the database.
    void aDeletedVehicleIsNotNamedMissingAfterARestoredBackup() {
        const std::string backup = (env->home / "backup.sqlite").string();
        fs::copy_file(database, backup); // the seeded vehicles, IDs 1-3
        document::ForgetWaitingVehicles();
        std::vector<std::string> log;
        const document::LogLine toLog = [&log](const CString& line) { log.push_back(line.GetString()); };
        QVERIFY(document::EnsureWorkingDB()); // as the store that hands a vehicle over does
        for (int cid : {2004, 2005, 2006}) {
            document::SpooledVehicle vehicle;
            vehicle.cid = cid;
            QVERIFY(document::StoreInLineOrder(vehicle, {}, toLog).stored);
        }
        ui::tools::CDialogDBTools* dialog = Open();
        Enter(dialog, "cid", 2005);
        QCOMPARE(Field(dialog, "id"), QString("5"));
        env->ui->AnswerNext(IDYES);
        QTest::mouseClick(Child<QPushButton>(dialog, "deleteVehicle"), Qt::LeftButton);
        QCOMPARE(Sql(database).Int("SELECT COUNT(*) FROM Vehicles WHERE VehicleID = 5"), 0);

        const std::string restored = (env->home / "restored.sqlite").string();
        fs::copy_file(backup, restored);
        fs::rename(restored, database);
        log.clear();
        document::SpooledVehicle next;
        next.cid = 2007;
        QVERIFY(document::EnsureWorkingDB());
        QVERIFY(document::StoreInLineOrder(next, {}, toLog).stored);
        const std::string said =
            "***** The 2 vehicles this program had stored in that file since it started are "
            "not in the database now at its path: IDs 4, 6 *****";
        std::string all;
        for (const std::string& line : log)
            all += line + "\n";
        QVERIFY2(std::find(log.begin(), log.end(), said) != log.end(), all.c_str());
        document::ForgetWaitingVehicles();
    }

    // Closing gives the document back its own body style, defects and fiducials, whatever the
    // look-ups replaced of them.
    void closingRestoresTheDocument_data() {
        QTest::addColumn<QList<int>>("cids");
        QTest::newRow("two vehicles") << QList<int>{1002, 1001};
        QTest::newRow("a style the document lacks") << QList<int>{1003};
        QTest::newRow("not stored") << QList<int>{4242};
        QTest::newRow("nothing looked up") << QList<int>{};
    }
    void closingRestoresTheDocument() {
        QFETCH(QList<int>, cids);
        ui::tools::CDialogDBTools* dialog = Open();
        for (int cid : cids)
            Enter(dialog, "cid", cid);
        env->ui->Clear();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(doc->CurrentStyle, 1);
        QCOMPARE(DefectXs(*doc), kOwnDefectXs);
        QCOMPARE(FiducialReferences(*doc), ownFiducials);
        QCOMPARE(doc->DatabaseToolOpen, 0);
        QVERIFY(!doc->ShowsStoredVehicle());
        // The command opens it again.
        QVERIFY(Open() != nullptr);
        QVERIFY(env->MessageTexts().empty());
    }

    // Save (Save As alike) and the close prompt while a stored vehicle is shown write the document's own
    // body style, defects and fiducials; after a save the vehicle is still shown.
    void savingWhileOpenWritesTheDocumentsOwnData_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Save") << "Save";
        QTest::newRow("close prompt") << "close prompt";
    }
    void savingWhileOpenWritesTheDocumentsOwnData() {
        QFETCH(QString, how);
        document::DocumentManager manager;
        CVarnoluxDoc* own = manager.FileNew();
        GiveOwnData(*own);
        own->SetModifiedFlag(TRUE);
        // The same document saved before the tools open: the file to match byte for byte.
        const fs::path before = env->home / "before.psr";
        document::WriteDocumentFile(*own, CString(before.c_str()));
        own->OnDatabaseTools();
        ui::tools::CDialogDBTools* dialog = FindDialog();
        QVERIFY(dialog);
        Enter(dialog, "cid", 1001);
        QCOMPARE(own->CurrentStyle, 0);
        QCOMPARE(DefectClasses(*own), (std::vector<int>{2, 3, 3}));

        const fs::path psr = env->home / "own.psr";
        env->ui->ChooseFileNext(CString(psr.c_str()));
        if (how == "close prompt") {
            env->ui->AnswerNext(IDYES);
            QVERIFY(manager.CloseDocument(*own));
            QVERIFY(manager.Documents().empty());
        } else {
            QVERIFY(manager.FileSave(*own));
            QCOMPARE(own->CurrentStyle, 0);
            QCOMPARE(DefectClasses(*own), (std::vector<int>{2, 3, 3}));
            QCOMPARE(FiducialReferences(*own)[0], std::vector<double>{11.0});
            QTest::keyClick(dialog, Qt::Key_Escape);
            QCOMPARE(DefectXs(*own), kOwnDefectXs);
            QCOMPARE(FiducialReferences(*own), ownFiducials);
        }

        QVERIFY(ReadText(psr) == ReadText(before));
        CVarnoluxDoc reopened;
        document::ReadDocumentFile(reopened, CString(psr.c_str()));
        QCOMPARE(reopened.CurrentStyle, 1);
        QCOMPARE(FiducialReferences(reopened), ownFiducials);
    }

    // While the inspection system is connected the dialog does not open; while it is open, the line
    // does not connect.
    void lineConnectionExcludesTheDialog() {
        qvtsim::Simulator qvt;
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        const QvtLinkConfig saved = config;
        config.port = qvt.Port();
        QCOMPARE(QvtLinkSetConfig(&config), 0);
        QCOMPARE(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
        doc->OnDatabaseTools();
        QCOMPARE(FindDialog(), nullptr);
        QCOMPARE(doc->DatabaseToolOpen, 0);
        QCOMPARE(env->MessageTexts(),
                 std::vector<std::string>{"You can not use the database tools while connected to QVT"});
        QVTClose();
        QvtLinkSetConfig(&saved);

        doc->Certified = 1;
        QVERIFY(Open() != nullptr);
        doc->OnDatabaseTools();
        QCOMPARE(env->MessageTexts().back(), std::string("The database tool is already up."));
        doc->OnConnectAutoProcess();
        QCOMPARE(env->MessageTexts().back(),
                 std::string("You can not connect while the database tool is up."));
        QVERIFY(!QVTIsConnected());
    }

    // "Vehicles Table" starts the installation's viewer from the start-up folder with its name and the
    // database path as separate arguments: a path that a shell would read as commands arrives whole
    // and runs nothing.
    void vehiclesTableStartsTheViewer() {
        const fs::path odd = env->home / "line 4;$(touch pwned)'.sqlite";
        fs::copy_file(database, odd);
        env->profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", odd.string().c_str());
        const fs::path viewer = env->home / "Tormaven";
        const fs::path seen = env->home / "viewer-arguments.txt";
        {
            std::ofstream script(viewer);
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << seen.string() << ".part'\nmv '"
                   << seen.string() << ".part' '" << seen.string() << "'\n";
        }
        fs::permissions(viewer, fs::perms::owner_all);
        ui::tools::CDialogDBTools* dialog = Open();
        QVERIFY(dialog);
        auto* button = Child<QPushButton>(dialog, "vehiclesTable");
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Vehicles Table"));
        QVERIFY(!Child<QPushButton>(dialog, "defectsTable")->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(seen), 5000);
        QCOMPARE(ReadText(seen), odd.string() + "\n");
        QVERIFY(!fs::exists(env->home / "pwned"));
        QVERIFY(env->MessageTexts().empty());
    }

    // A viewer that is there but cannot run is reported, and nothing else opens.
    void aViewerThatCannotRunIsReported() {
        const fs::path viewer = env->home / "Tormaven";
        {
            std::ofstream script(viewer);
            script << "#!/no/such/interpreter\n";
        }
        fs::permissions(viewer, fs::perms::owner_all);
        ui::tools::CDialogDBTools* dialog = Open();
        QVERIFY(dialog);
        QTest::mouseClick(Child<QPushButton>(dialog, "vehiclesTable"), Qt::LeftButton);
        QCOMPARE(env->MessageTexts().size(), std::size_t(1));
        QVERIFY2(env->MessageTexts()[0].rfind("The table viewer " + viewer.string() + " could not be started",
                                              0) == 0,
                 env->MessageTexts()[0].c_str());
    }
};

QTEST_MAIN(DatabaseToolsDialogTest)
#include "DatabaseToolsDialogTest.moc"
