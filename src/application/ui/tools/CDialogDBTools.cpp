#include "ui/tools/CDialogDBTools.h"
#include "ui/tools/TableViewers.h"

#include "document/ComponentObjects.h"
#include "document/PaintColors.h"
#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/UiServices.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace ui::tools {

namespace {

constexpr int kMaxKey = 99999999;

const char* StyleText(int bodyStyle) {
    return bodyStyle == 1 ? "SEDAN" : bodyStyle == 2 ? "WAGON" : "INVALID";
}

// The field's value as an integer; outside 0..99999999 the range message is shown and the value
// read is kept.
int ReadKey(const QLineEdit* edit) {
    bool ok = false;
    const qlonglong value = edit->text().trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > kMaxKey) {
        AfxMessageBox("Please enter an integer between 0 and 99999999.", MB_OK | MB_ICONEXCLAMATION);
        return ok ? static_cast<int>(std::clamp<qlonglong>(value, INT32_MIN, INT32_MAX)) : 0;
    }
    return static_cast<int>(value);
}

void ShowError() {
    CString text;
    text.Format("Error: %s", DatabaseErrorText.str().c_str());
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

} // namespace

CDialogDBTools::CDialogDBTools(CVarnoluxDoc& doc, QWidget* parent) : QDialog(parent), doc_(&doc) {
    setWindowTitle(QStringLiteral("DATABASE TOOLS"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* display = new QGroupBox(QStringLiteral("Dabase Display Tools"), this);
    auto* grid = new QGridLayout(display);
    auto addField = [&](int row, const char* label, const char* name, bool readOnly) {
        auto* edit = new QLineEdit(display);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(readOnly);
        grid->addWidget(new QLabel(QString::fromLatin1(label), display), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    cid_ = addField(0, "Vehicle CID:", "cid", false);
    id_ = addField(1, "Vehicle ID:", "id", false);
    color_ = addField(2, "Color:", "color", true);
    style_ = addField(3, "Style:", "style", true);
    numDefects_ = addField(4, "Num Defects:", "numDefects", true);
    auto* next = AddButton("Next", "next");
    auto* previous = AddButton("Previous", "previous");
    delete_ = AddButton("Delete Vehicle", "deleteVehicle");
    grid->addWidget(previous, 5, 0);
    grid->addWidget(next, 5, 1);
    grid->addWidget(delete_, 6, 0, 1, 2);
    layout->addWidget(display);
    auto* tables = new QGroupBox(QStringLiteral("Database Tables"), this);
    auto* tablesLayout = new QHBoxLayout(tables);
    auto* vehiclesTable = AddButton("Vehicles Table", "vehiclesTable");
    auto* defectsTable = AddButton("Defects Table", "defectsTable");
    defectsTable->hide();
    tablesLayout->addWidget(vehiclesTable);
    tablesLayout->addWidget(defectsTable);
    layout->addWidget(tables);
    auto* hint = new QLabel(
        QStringLiteral(
            "HINT: You can highlight each defect by selecting the CAD window and useing the arrow keys."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    connect(next, &QPushButton::clicked, this, [this] { Step(true); });
    connect(previous, &QPushButton::clicked, this, [this] { Step(false); });
    connect(delete_, &QPushButton::clicked, this, &CDialogDBTools::OnDeleteVehicle);
    connect(cid_, &QLineEdit::textChanged, this, &CDialogDBTools::EnableDelete);
    connect(id_, &QLineEdit::textChanged, this, &CDialogDBTools::EnableDelete);
    connect(vehiclesTable, &QPushButton::clicked, this, [this] {
        if (doc_)
            ShowTable(*doc_, Table::Vehicles, this);
    });
    connect(defectsTable, &QPushButton::clicked, this, [this] {
        if (doc_)
            ShowTable(*doc_, Table::Defects, this);
    });
    ShowFields();
}

CDialogDBTools::~CDialogDBTools() = default;

QPushButton* CDialogDBTools::AddButton(const char* text, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(text), this);
    button->setObjectName(QString::fromLatin1(name));
    // Enter looks up what the fields hold; it presses no button.
    button->setAutoDefault(false);
    return button;
}

void CDialogDBTools::SaveDocumentFiducials() {
    doc_->BeginStoredVehicleView();
}

void CDialogDBTools::Release() {
    // The document may be going: nothing of it is touched any more.
    doc_ = nullptr;
    hide();
    deleteLater();
}

void CDialogDBTools::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnEnter();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDialogDBTools::ReadFields() {
    fields_.cid = ReadKey(cid_);
    fields_.id = ReadKey(id_);
}

void CDialogDBTools::ShowFields() {
    cid_->setText(QString::number(fields_.cid));
    id_->setText(QString::number(fields_.id));
    color_->setText(fields_.color);
    style_->setText(fields_.style);
    numDefects_->setText(QString::number(fields_.numDefects));
    EnableDelete();
}

void CDialogDBTools::EnableDelete() {
    delete_->setEnabled(shownVehicle_ && cid_->text() == QString::number(shownVehicle_->cid) &&
                        id_->text() == QString::number(shownVehicle_->id));
}

void CDialogDBTools::InvalidateViews() {
    doc_->InvalidateBitmapViews();
    doc_->InvalidateCadViews();
    doc_->InvalidateMaskViews();
}

_WorkingDB* CDialogDBTools::OpenDatabase() {
    doc_->OpenReportDatabase(); // tells the operator why when it fails; the calls then report errors
    return WorkingDBCreated ? WorkingDBObject.GetInterfacePtr() : nullptr;
}

void CDialogDBTools::CloseDatabase() {
    doc_->CloseReportDatabase();
}

void CDialogDBTools::OnEnter() {
    if (doc_ == nullptr)
        return;
    ReadFields();
    if (fields_.cid != lastCid_)
        LookUpByCid();
    else if (fields_.id != lastId_)
        LookUpById();
    InvalidateViews();
}

void CDialogDBTools::LookUpByCid() {
    LookUp(true);
}

void CDialogDBTools::LookUpById() {
    LookUp(false);
}

bool CDialogDBTools::ShowFoundVehicle(const StoredVehicle& vehicle) {
    fields_.style = QString::fromLatin1(StyleText(vehicle.bodyStyle));
    CString color;
    ColorNumberToName(vehicle.color, &color);
    fields_.color = QString::fromLatin1(color.GetString());
    if (doc_->SelectStoredBodyStyle(vehicle.bodyStyle))
        return true;
    CString text;
    text.Format("Vehicle CID %d was stored with body style %d, which this document does not have.\n"
                "Its defects and fiducials are not shown.",
                vehicle.cid, vehicle.bodyStyle);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    doc_->ClearStoredDefects();
    return false;
}

void CDialogDBTools::LoadVehicleDefects(VehicleRecords& records, int count) {
    doc_->ShowStoredDefects(records.ReadDefects(count));
}

void CDialogDBTools::LoadFiducials(const StoredVehicle& vehicle) {
    CString path;
    GetFiducialArchivePath(path);
    doc_->ShowStoredFiducials(vehicle.cid, vehicle.archivePosition, path);
}

void CDialogDBTools::LookUp(bool byCid) {
    ReadFields();
    _WorkingDB* db = OpenDatabase();
    if (db == nullptr)
        return;
    VehicleRecords records(*db);
    StoredVehicle vehicle;
    const std::int32_t found =
        byCid ? records.ByCid(fields_.cid, vehicle) : records.ById(fields_.id, vehicle);
    if (found != 0) {
        fields_ = Fields{};
        shownVehicle_.reset();
        doc_->SelectStoredBodyStyle(1);
        doc_->ClearStoredDefects();
    } else {
        fields_.cid = vehicle.cid;
        fields_.id = vehicle.id;
        shownVehicle_ = Keys{vehicle.cid, vehicle.id};
        std::int32_t count = -1;
        const std::int32_t r =
            byCid ? records.DefectsByCid(vehicle.cid, count) : records.DefectsById(vehicle.id, count);
        fields_.numDefects = count;
        if (ShowFoundVehicle(vehicle)) {
            if (r == 0) {
                LoadVehicleDefects(records, count);
                LoadFiducials(vehicle);
            } else {
                ShowError();
            }
        }
        afx::Profile().WriteProfileInt(afx::kProfileSection, "DT_LAST_CID", fields_.cid);
        afx::Profile().WriteProfileInt(afx::kProfileSection, "DT_LAST_ID", fields_.id);
    }
    lastCid_ = fields_.cid;
    lastId_ = fields_.id;
    ShowFields();
    InvalidateViews();
    CloseDatabase();
}

void CDialogDBTools::Step(bool next) {
    if (doc_ == nullptr)
        return;
    _WorkingDB* db = OpenDatabase();
    ReadFields();
    if (db == nullptr)
        return;
    VehicleRecords records(*db);
    std::int32_t id = fields_.id;
    if ((next ? records.NextId(fields_.id, id) : records.PreviousId(fields_.id, id)) != 0)
        ShowError();
    fields_.id = id;
    StoredVehicle vehicle;
    if (records.ById(id, vehicle) == 0) {
        std::int32_t count = -1;
        const std::int32_t r = records.DefectsById(id, count);
        // After a failed defect query "Previous" still shows the vehicle; "Next" does not.
        if (r != 0)
            ShowError();
        if (r == 0 || !next) {
            fields_.cid = vehicle.cid;
            fields_.numDefects = count;
            shownVehicle_ = Keys{vehicle.cid, vehicle.id};
            if (ShowFoundVehicle(vehicle)) {
                LoadVehicleDefects(records, count);
                LoadFiducials(vehicle);
            }
            lastCid_ = fields_.cid;
            lastId_ = fields_.id;
        }
    }
    CloseDatabase();
    InvalidateViews();
    ShowFields();
}

void CDialogDBTools::OnDeleteVehicle() {
    if (doc_ == nullptr)
        return;
    ReadFields();
    CString question;
    question.Format("Are you sure you want to delete vehicle\nCID = %d    ID = %d", fields_.cid, fields_.id);
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    _WorkingDB* db = OpenDatabase();
    if (db == nullptr)
        return;
    const std::int32_t deleted = VehicleRecords(*db).Delete(fields_.id);
    CloseDatabase();
    if (deleted != 0) {
        CString text;
        text.Format("Vehicle CID = %d    ID = %d could not be deleted.\n%s", fields_.cid, fields_.id,
                    DatabaseErrorText.str().c_str());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return;
    }
    Step(true);
    doc_->ClearStoredDefects();
    fields_ = Fields{};
    shownVehicle_.reset();
    InvalidateViews();
    ShowFields();
}

void CDialogDBTools::reject() {
    if (doc_ != nullptr && !closed_) {
        closed_ = true;
        doc_->EndStoredVehicleView();
        doc_->DatabaseToolOpen = 0;
    }
    QDialog::reject();
}

} // namespace ui::tools
