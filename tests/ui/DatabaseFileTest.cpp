// The vehicle database file under the operator's program. It lies in the start-up folder, where File >
// Open starts: the operator browses that folder with the dialog while the program reads and stores, and
// whatever the dialog opens and closes there, the program's SQLite locks stay in place (another program
// cannot write under a reader of the program), and vehicles are stored on, also after another program
// checkpointed the database. The file deleted under the program is shown on the status pane.
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"

#include "ProcessedVehicle.h"
#include "RunningProgram.h"

#include "document/VarnoluxDoc.h"
#include "document/WaitingVehicles.h"
#include "kortabase/new_database.h"
#include "qvtlink/QvtLink.h"
#include "support/LockProbe.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace ui::base;
using namespace ui::app;

namespace {

// Whether another process finds SQLite's shared (reader) bytes of the file locked against a writer.
bool ReadLockSeenByOthers(const QString& path) {
    return test_support::LockedForOthers(path.toStdString(), 0x40000002, 510, F_WRLCK).value_or(false);
}

// Runs SQL in the sqlite3 shell, as another program would, without waiting for locks; its exit status.
int Shell(const QString& path, const QString& sql) {
    const QString command = QString("sqlite3 -cmd '.timeout 0' '%1' \"%2\" >/dev/null 2>&1").arg(path, sql);
    return std::system(command.toLocal8Bit().constData());
}

// A processed vehicle of three placed defects, two in the tool area and one in the scanner band.
void SetProcessedVehicle(CVarnoluxDoc& doc, int cid) {
    ui_test::SetProcessedVehicle(doc, cid, {3, 3, 2});
}

} // namespace

class DatabaseFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::RunningProgram> program;

private slots:
    void init() {
        program = std::make_unique<ui_test::RunningProgram>();
        QVERIFY(program->StartWithDatabaseComponent());
        document::ForgetWaitingVehicles();
    }
    void cleanup() {
        program.reset();
        document::ForgetWaitingVehicles();
    }

    void fileOpenInTheDatabaseFolderLeavesTheLocksAndStoresGoOn() {
        const QString path = program->Home().Path() + "/DefectiveVehicles.sqlite";
        kortabase::CreateDatabaseFile(path.toStdString());
        CVarnoluxDoc doc;
        int cid = 1001;
        auto store = [&] {
            SetProcessedVehicle(doc, cid++);
            return doc.StoreDefectsInDatabase();
        };
        QCOMPARE(store(), 1);
        QCOMPARE(store(), 1);

        // A reader of the program, through the Qt driver, holds its read lock while the dialog browses.
        {
            QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "reader");
            reader.setDatabaseName(path);
            QVERIFY(reader.open());
            QVERIFY(reader.transaction());
            QSqlQuery count("SELECT count(*) FROM Vehicles", reader);
            QVERIFY(count.next());
            QCOMPARE(count.value(0).toInt(), 2);
        }
        QVERIFY(ReadLockSeenByOthers(path));

        // File > Open with the mouse. In the dialog, which lists the folder, the operator types the
        // database's name; then the reader lets go, vehicles are stored meanwhile (as the scan
        // messages would be), and Esc ends the dialog.
        QString folder;
        int storedInDialog = 0;
        bool lockedInDialog = false;
        bool writerRefusedInDialog = false;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            watch.stop();
            folder = dialog->directory().absolutePath();
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                QTest::qWait(1000); // the dialog reads the folder
                QTest::keyClicks(name, "DefectiveVehicles");
                QTest::qWait(1000);
            }
            lockedInDialog = ReadLockSeenByOthers(path);
            writerRefusedInDialog = Shell(path, "BEGIN EXCLUSIVE; COMMIT;") != 0;
            QSqlDatabase::database("reader", false).commit();
            for (int i = 0; i < 2; ++i)
                storedInDialog += store();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                            Qt::Key_Escape);
            if (QApplication::activeModalWidget() == dialog)
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        watch.start();
        ui_test::ChooseFromMenu(program->Frame(), "&File", CommandLayer::Instance().Action(cmd::kFileOpen));
        QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<QFileDialog*>(QApplication::activeModalWidget()), 15000);
        QCOMPARE(folder, QDir(program->Home().Path()).absolutePath());
        QVERIFY(lockedInDialog);
        QVERIFY(writerRefusedInDialog);
        QCOMPARE(storedInDialog, 2);
        QSqlDatabase::database("reader", false).close();
        QSqlDatabase::removeDatabase("reader");

        // Another program checkpoints the database and takes its write lock once; the stores go on.
        QCOMPARE(Shell(path, "PRAGMA wal_checkpoint(TRUNCATE); BEGIN EXCLUSIVE; COMMIT;"), 0);
        QCOMPARE(store(), 1);
        QCOMPARE(store(), 1);

        QCOMPARE(document::WaitingVehicleCount(), 0);
        QSqlDatabase check = QSqlDatabase::addDatabase("QSQLITE", "check");
        check.setDatabaseName(path);
        QVERIFY(check.open());
        QSqlQuery vehicles("SELECT v.CID, (SELECT count(*) FROM Defects d WHERE d.VehicleID = v.VehicleID) "
                           "FROM Vehicles v ORDER BY v.VehicleID",
                           check);
        QStringList stored;
        while (vehicles.next())
            stored << QString("%1:%2").arg(vehicles.value(0).toInt()).arg(vehicles.value(1).toInt());
        QCOMPARE(stored, QStringList({"1001:3", "1002:3", "1003:3", "1004:3", "1005:3", "1006:3"}));
        check.close();
        check = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");
        QCOMPARE(program->Boxes().Texts(), QStringList());
    }

    void deletedDatabaseIsShownOnTheStatusPaneAndStoresGoOn() {
        const QString path = program->Home().Path() + "/DefectiveVehicles.sqlite";
        kortabase::CreateDatabaseFile(path.toStdString());
        CVarnoluxDoc doc;
        SetProcessedVehicle(doc, 2001);
        QCOMPARE(doc.StoreDefectsInDatabase(), 1);
        auto* pane = program->Frame().findChild<QLabel*>("WaitingVehicles");
        QVERIFY(pane);
        QTest::qWait(1200);
        QVERIFY(!pane->isVisible());

        QVERIFY(QFile::remove(path));
        SetProcessedVehicle(doc, 2002);
        QCOMPARE(doc.StoreDefectsInDatabase(), 1);
        QCOMPARE(doc.CurrentVehicle.vehicleId, 2);
        // The pane, shown again every second, tells of the deletion and of no waiting vehicle.
        QTRY_VERIFY_WITH_TIMEOUT(pane->isVisible() && pane->text().endsWith("): see the log"), 5000);
        QVERIFY2(pane->text().startsWith("The vehicle database was deleted or replaced ("),
                 qPrintable(pane->text()));
        QCOMPARE(document::WaitingVehicleCount(), 0);
        QCOMPARE(program->Boxes().Texts(), QStringList());
    }
};

QTEST_MAIN(DatabaseFileTest)
#include "DatabaseFileTest.moc"
