#include "ui/app/RecordView.h"

#include "ado/file_guard.h"
#include "afx/NativePath.h"
#include "document/VarnoluxDoc.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>

namespace ui::app {

namespace {
constexpr const char* kSelect =
    "SELECT VehicleID, CID, VIN, ProcessState, VehicleColor, VehicleFinishType, "
    "VehicleOptions, VehicleStyle, BoothNumber, IsReRun, DateScanned, DateRepaired, "
    "RepairCycleTime, RepairPlanTime, TPPFullPath FROM Vehicles";
constexpr const char* kSelectDefects = "SELECT * FROM Defects";
std::atomic<int> connections{0};
} // namespace

RecordView::RecordView(CVarnoluxDoc& doc, QWidget* parent, Table table)
    : QWidget(parent), base::DocumentViewBase(doc), source_(table),
      connection_(QStringLiteral("RecordView%1").arg(++connections)), table_(new QTableView(this)) {
    setObjectName("RecordView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenRecordSet();
    QApplication::restoreOverrideCursor();
}

RecordView::~RecordView() {
    table_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool RecordView::OpenRecordSet() {
    if (model_)
        return true;
    const CString path = afx::NativePath(VehicleDatabasePath());
    const QString file = QString::fromLocal8Bit(path.GetString(), path.GetLength());
    {
        // The Qt driver shares the program's SQLite library, and with it the guards of its file locks.
        ado::GuardSqliteFiles();
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection_);
        db.setDatabaseName(file);
        // The view only reads; a missing file must not be created by looking at it.
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (!db.open())
            return false;
        auto* model = new QSqlQueryModel;
        model->setQuery(QSqlQuery(source_ == Table::Vehicles ? kSelect : kSelectDefects, db));
        // Every record is read now: a query left part-read would keep its read lock on the file, and
        // the rollback journal lets no store commit while a reader holds one.
        while (model->canFetchMore())
            model->fetchMore();
        if (model->lastError().isValid()) {
            delete model;
            return false;
        }
        model_ = model;
    }
    table_->setModel(model_);
    // Every column as wide as its name and the records read so far.
    table_->resizeColumnsToContents();
    title_ = QStringLiteral("%1:%2").arg(QFileInfo(file).completeBaseName(),
                                         source_ == Table::Vehicles ? "Vehicles" : "Defects");
    setWindowTitle(title_);
    return true;
}

} // namespace ui::app
