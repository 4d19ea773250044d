#include "ui/tools/CDialogLoadDAT.h"

#include "ui/base/PathEdit.h"

#include "document/DocumentTypes.h"
#include "document/ProgramSettings.h"

#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui::tools {

namespace {

constexpr const char* kBrowseEntry = "DATBrousePathName";

} // namespace

CDialogLoadDAT::CDialogLoadDAT(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Read DAT File"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("DAT File To Read:"), this));
    auto* pathRow = new QHBoxLayout;
    path_ = new base::PathEdit(this);
    path_->setObjectName(QStringLiteral("path"));
    pathRow->addWidget(path_, 1);
    browse_ = new QPushButton(QStringLiteral("Browse"), this);
    browse_->setObjectName(QStringLiteral("browse"));
    browse_->setAutoDefault(false);
    pathRow->addWidget(browse_);
    layout->addLayout(pathRow);

    layout->addWidget(new QLabel(QStringLiteral("Select Which Sensors To Load:"), this));
    auto* grid = new QGridLayout;
    for (std::size_t n = 0; n < sensors_.size(); ++n) {
        sensors_[n] = new QCheckBox(QStringLiteral("Sensor %1").arg(n), this);
        sensors_[n]->setObjectName(QStringLiteral("sensor%1").arg(n));
        grid->addWidget(sensors_[n], static_cast<int>(n % 4), static_cast<int>(n / 4));
    }
    layout->addLayout(grid);
    flip_ = new QCheckBox(QStringLiteral("Left/Right Flip"), this);
    flip_->setObjectName(QStringLiteral("flip"));
    flip_->setChecked(document::kDatFlipSetting.Value() != 0);
    layout->addWidget(flip_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);

    connect(browse_, &QPushButton::clicked, this, &CDialogLoadDAT::OnBrowse);
    connect(flip_, &QCheckBox::clicked, this, &CDialogLoadDAT::OnFlipClicked);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDialogLoadDAT::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDialogLoadDAT::reject);
}

void CDialogLoadDAT::SetChoices(const document::LoadDatChoices& choices) {
    path_->setText(QString::fromUtf8(choices.path.GetString()));
    for (std::size_t n = 0; n < sensors_.size(); ++n)
        sensors_[n]->setChecked(choices.sensors[n] != 0);
    flip_->setChecked(choices.flip != 0);
}

document::LoadDatChoices CDialogLoadDAT::Choices() const {
    document::LoadDatChoices out;
    out.path = path_->text().toUtf8().constData();
    for (std::size_t n = 0; n < sensors_.size(); ++n)
        out.sensors[n] = sensors_[n]->isChecked() ? 1 : 0;
    out.flip = flip_->isChecked() ? 1 : 0;
    return out;
}

void CDialogLoadDAT::OnBrowse() {
    afx::FileChoice choice;
    choice.title = "Open DAT file";
    choice.filter = "DAT File (*.dat)";
    choice.defaultExtension = ".dat";
    choice.initialFolder =
        afx::Profile().GetProfileString(afx::kProfileSection, kBrowseEntry, afx::StartupFolder());
    const std::optional<CString> chosen = afx::Ui().ChooseOpenFile(choice);
    if (!chosen)
        return;
    path_->setText(QString::fromUtf8(chosen->GetString()));
    afx::Profile().WriteProfileString(afx::kProfileSection, kBrowseEntry, *chosen);
}

void CDialogLoadDAT::OnFlipClicked() {
    document::kDatFlipSetting.Write(flip_->isChecked() ? 1 : 0);
}

void CDialogLoadDAT::accept() {
    for (std::size_t n = document::kSensorCount; n < sensors_.size(); ++n)
        if (sensors_[n]->isChecked()) {
            CString text;
            text.Format("Sensor %d can not be loaded: a document holds sensors 0 to %d only.\n"
                        "Please clear the check boxes of sensors %d to %d.",
                        static_cast<int>(n), document::kSensorCount - 1, document::kSensorCount,
                        static_cast<int>(sensors_.size()) - 1);
            AfxMessageBox(text, MB_OK | MB_ICONERROR);
            return;
        }
    QDialog::accept();
}

} // namespace ui::tools
