#pragma once
// A table of the vehicle database as a record view, read through Qt SQL's SQLite driver: the 15
// columns of the vehicle record set, or the defects table. No menu offers it; the table viewer
// buttons of the dialogs open it where the installation has no outside viewer.

#include "ui/base/DocumentViewBase.h"

#include <QWidget>

class QSqlQueryModel;
class QTableView;

namespace ui::app {

class RecordView : public QWidget, public base::DocumentViewBase {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 15;

    enum class Table { Vehicles, Defects };

    RecordView(CVarnoluxDoc& doc, QWidget* parent, Table table = Table::Vehicles);
    ~RecordView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Record; }
    QWidget* Widget() override { return this; }
    // Opens the record set on the first call; true when it is open.
    bool OpenRecordSet();
    // "<database name>:Vehicles" (or ":Defects") once the set is open, else empty.
    QString Title() const { return title_; }
    QSqlQueryModel* Model() const { return model_; }

private:
    Table source_;
    QString connection_;
    QSqlQueryModel* model_ = nullptr;
    QTableView* table_;
    QString title_;
};

} // namespace ui::app
