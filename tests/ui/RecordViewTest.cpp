// The record view over a real vehicle database: its 15 columns and rows as the table shows them, its
// title, and a missing database left uncreated.
#include "ui/app/RecordView.h"

#include "UiTestSupport.h"

#include "document/VarnoluxDoc.h"
#include "kortabase/new_database.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <cstdlib>

using namespace ui::base;
using namespace ui::app;

namespace {

// The text the table shows in a cell.
QString Cell(const QTableView& table, int row, int column) {
    return table.model()->data(table.model()->index(row, column)).toString();
}

} // namespace

class RecordViewTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheVehicleTable() {
        ui_test::TestHome home;
        const QString path = home.Path() + "/DefectiveVehicles.sqlite";
        kortabase::CreateDatabaseFile(path.toStdString());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery insert(db);
            QVERIFY(insert.exec(
                "INSERT INTO Vehicles (CID, VIN, VehicleStyle, IsReRun, DateScanned, TPPFullPath) "
                "VALUES (4711, 'WVW1', 1, 0, '2026-12-14 08:30:00', '/plans/4711.tpp'), "
                "(4712, 'WVW2', 2, 1, '2026-12-14 08:31:00', '')"));
        }
        QSqlDatabase::removeDatabase("seed");

        CVarnoluxDoc doc;
        RecordView view(doc, nullptr);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.Title(), QString("DefectiveVehicles:Vehicles"));
        QCOMPARE(view.windowTitle(), view.Title());
        auto* table = view.findChild<QTableView*>();
        QVERIFY(table && table->isVisible());
        QStringList headers;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            headers << table->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 QStringList({"VehicleID", "CID", "VIN", "ProcessState", "VehicleColor", "VehicleFinishType",
                              "VehicleOptions", "VehicleStyle", "BoothNumber", "IsReRun", "DateScanned",
                              "DateRepaired", "RepairCycleTime", "RepairPlanTime", "TPPFullPath"}));
        QCOMPARE(table->model()->rowCount(), 2);
        const QStringList first = {Cell(*table, 0, 1), Cell(*table, 0, 2), Cell(*table, 0, 7),
                                   Cell(*table, 0, 10), Cell(*table, 0, 14)};
        QCOMPARE(first, QStringList({"4711", "WVW1", "1", "2026-12-14 08:30:00", "/plans/4711.tpp"}));
        QCOMPARE(Cell(*table, 1, 9), QString("1"));
        // Read only: an edit key changes nothing.
        table->setCurrentIndex(table->model()->index(0, 2));
        QTest::keyClick(table, Qt::Key_F2);
        QTest::keyClicks(table, "X");
        QCOMPARE(Cell(*table, 0, 2), QString("WVW1"));
    }

    // The view reads every record when it opens: a query left part-read would hold its read lock on the
    // file, and with the rollback journal no store could commit while the view is open.
    void openViewOnManyVehiclesLetsStoresCommit() {
        ui_test::TestHome home;
        const QString path = home.Path() + "/DefectiveVehicles.sqlite";
        kortabase::CreateDatabaseFile(path.toStdString());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery insert(db);
            QVERIFY(
                insert.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                            "INSERT INTO Vehicles (CID) SELECT i FROM n"));
        }
        QSqlDatabase::removeDatabase("seed");

        CVarnoluxDoc doc;
        RecordView view(doc, nullptr);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* table = view.findChild<QTableView*>();
        QVERIFY(table);
        QCOMPARE(table->model()->rowCount(), 1000);
        // Another program stores a vehicle without waiting for a lock, as the store does within its
        // time-out.
        const QString command =
            QString("sqlite3 -cmd '.timeout 0' '%1' 'INSERT INTO Vehicles (CID) VALUES (5000);'").arg(path);
        QCOMPARE(std::system(command.toLocal8Bit().constData()), 0);
    }

    void missingDatabaseShowsNothingAndIsNotCreated() {
        ui_test::TestHome home;
        const QString path = home.Path() + "/elsewhere.sqlite";
        home.Settings().WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE",
                                           path.toLocal8Bit().constData());
        CVarnoluxDoc doc;
        RecordView view(doc, nullptr);
        QVERIFY(!view.OpenRecordSet());
        QCOMPARE(view.Title(), QString());
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(RecordViewTest)
#include "RecordViewTest.moc"
