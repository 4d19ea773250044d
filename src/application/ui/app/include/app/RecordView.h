#pragma once
// The vehicle table of the vehicle database as a record view: the 15 columns of the vehicle
// record set, read through Qt SQL's SQLite driver. No menu offers it.

#include "base/DocumentViewBase.h"

#include <QWidget>

class QSqlQueryModel;
class QTableView;

namespace ui {

class RecordView : public QWidget, public DocumentViewBase {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 15;

    RecordView(CVarnoluxDoc& doc, QWidget* parent);
    ~RecordView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Record; }
    QWidget* Widget() override { return this; }
    // Opens the record set on the first call; true when it is open.
    bool OpenRecordSet();
    // "<database name>:Vehicles" once the set is open, else empty.
    QString Title() const { return title_; }
    QSqlQueryModel* Model() const { return model_; }

private:
    QString connection_;
    QSqlQueryModel* model_ = nullptr;
    QTableView* table_;
    QString title_;
};

} // namespace ui
