#include "ui/bitmap/dialogs/CadAlignmentDialog.h"

#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/BitmapViewHost.h"

#include "AlignmentPictures.h"

#include "document/BitmapKeys.h"
#include "document/VarnoluxDoc.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace ui::bitmap::dialogs {

namespace {

using document::BitmapKeyAction;

struct AlignmentButton {
    int id;
    const char* text;
    const char* picture; // res/alignment/<picture>.svg; null for a text button
    BitmapKeyAction action;
};

constexpr std::array<AlignmentButton, 10> kButtons{{
    {1000, "Rotate Counter Clock Wise", "rotate-counter-clockwise", BitmapKeyAction::RotateCounterClockwise},
    {1001, "Rotate Clock Wise", "rotate-clockwise", BitmapKeyAction::RotateClockwise},
    {1002, "Stretch", "stretch", BitmapKeyAction::Stretch},
    {1003, "Shrink", "shrink", BitmapKeyAction::Shrink},
    {1004, "Grow", "grow", BitmapKeyAction::ScaleUp},
    {1005, "Shrink", "scale-down", BitmapKeyAction::ScaleDown},
    {1006, "Skew Left", "skew-left", BitmapKeyAction::SkewLeft},
    {1007, "Skew Right", "skew-right", BitmapKeyAction::SkewRight},
    {1072, "Turn +45 Degrees", nullptr, BitmapKeyAction::TurnPlus45},
    {1073, "Turn --45 Degrees", nullptr, BitmapKeyAction::TurnMinus45},
}};

constexpr int kResetId = 1060;

} // namespace

CadAlignmentDialog::CadAlignmentDialog(CVarnoluxDoc& doc, BitmapViewHost& host)
    : QDialog(host.HostWidget()), doc_(doc), host_(host) {
    setWindowTitle("CAD Alignment");

    auto* sensitive = new QGroupBox("Sensitivity Controled Adjustments", this);
    auto* sensitiveLayout = new QGridLayout(sensitive);
    auto* fine = new QGroupBox("Fine Adjustments", this);
    auto* fineLayout = new QHBoxLayout(fine);
    auto* coarse = new QGroupBox("Coarse Adjustments", this);
    auto* coarseLayout = new QHBoxLayout(coarse);

    for (size_t i = 0; i < kButtons.size(); ++i) {
        const AlignmentButton& b = kButtons[i];
        auto* button = new QPushButton(this);
        button->setAutoDefault(false);
        button->setToolTip(b.text);
        button->setAccessibleName(b.text);
        if (b.picture != nullptr) {
            button->setIcon(AlignmentPicture(b.picture));
            button->setIconSize(QSize(kAlignmentPictureSide, kAlignmentPictureSide));
        } else {
            button->setText(b.text);
        }
        if (b.id <= 1005)
            sensitiveLayout->addWidget(button, static_cast<int>(i) / 2, static_cast<int>(i) % 2);
        else if (b.id <= 1007)
            fineLayout->addWidget(button);
        else
            coarseLayout->addWidget(button);
        const BitmapKeyAction action = b.action;
        connect(button, &QPushButton::clicked, this,
                [this, action] { document::ApplyCalibrationAdjustment(doc_, host_.Sensitivity(), action); });
        buttons_.emplace_back(b.id, button);
    }
    auto* reset = new QPushButton("Reset/Start Over", coarse);
    reset->setAutoDefault(false);
    coarseLayout->addWidget(reset);
    connect(reset, &QPushButton::clicked, this, [this] { ResetCadAlignment(doc_); });
    buttons_.emplace_back(kResetId, reset);

    sensitivity_ = new QComboBox(sensitive);
    for (int level = 1; level <= 10; ++level)
        sensitivity_->addItem(QString::asprintf("%02d", level));
    const int current =
        sensitivity_->findText(QString::fromLatin1(host_.Sensitivity().stepLabel.GetString()));
    sensitivity_->setCurrentIndex(current >= 0 ? current : 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Sensitivity:", sensitive));
    row->addWidget(sensitivity_);
    sensitiveLayout->addLayout(row, 3, 0, 1, 2);
    connect(sensitivity_, &QComboBox::activated, this, &CadAlignmentDialog::SendSensitivity);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sensitive);
    layout->addWidget(fine);
    layout->addWidget(coarse);
    layout->addWidget(new QLabel(
        "To slide the data around, hold the control key down and use the left \t\tmouse button.", this));
}

CadAlignmentDialog::~CadAlignmentDialog() {
    // Deleted while up (a new opening, the view closing): the calibration is not left unlocked.
    Relock();
}

QPushButton* CadAlignmentDialog::ButtonById(int id) const {
    for (const auto& [buttonId, button] : buttons_)
        if (buttonId == id)
            return button;
    return nullptr;
}

void CadAlignmentDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    doc_.locked = 0;
    unlocked_ = true;
    SendSensitivity();
}

void CadAlignmentDialog::SendSensitivity() {
    // Items "01" .. "10" are the level keys 1 .. 9 and 0.
    const int index = sensitivity_->currentIndex();
    host_.Sensitivity() = document::SensitivityLevel((index + 1) % 10);
}

void CadAlignmentDialog::Relock() {
    if (unlocked_) {
        doc_.locked = 1;
        unlocked_ = false;
    }
}

void CadAlignmentDialog::Finish() {
    Relock();
    doc_.locked = 1;
    doc_.BuildTextureCoords();
    doc_.InvalidateCadViews();
    doc_.TestFiducials(TRUE);
}

void CadAlignmentDialog::accept() {
    Finish();
    QDialog::accept();
}

void CadAlignmentDialog::reject() {
    Relock();
    QDialog::reject();
}

void CadAlignmentDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CadAlignmentDialog::closeEvent(QCloseEvent* event) {
    if (isVisible() && unlocked_)
        Finish();
    event->accept();
}

} // namespace ui::bitmap::dialogs
