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
