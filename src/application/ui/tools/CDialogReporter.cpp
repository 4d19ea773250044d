#include "ui/tools/CDialogReporter.h"

#include "document/VarnoluxDoc.h"

#include "afx/StartupFolder.h"
#include "afx/UiServices.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace ui::tools {

namespace {

// Starts the desktop's opener for files (xdg-open) on path. It may run as long as the editor it starts,
// also after the dialog has gone; failed runs when it cannot be started or ends with a failure (no
// editor for the file, or none that could be started).
void OpenWithDesktop(const QString& path, const std::function<void()>& failed) {
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({path});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             failed();
                             opener->deleteLater();
                         }
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             failed();
                         opener->deleteLater();
                     });
    opener->start();
}

} // namespace

CDialogReporter::CDialogReporter(CVarnoluxDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
    setWindowTitle(QStringLiteral("Report Tool"));
    auto* layout = new QVBoxLayout(this);
    date_ = new QDateEdit(this);
    date_->setObjectName(QStringLiteral("date"));
    date_->setCalendarPopup(true);
    const QDate reportDay(doc_.ReportYear, doc_.ReportMonth, doc_.ReportDay);
    date_->setDate(reportDay.isValid() ? reportDay : QDate::currentDate());
    layout->addWidget(date_);
    auto addButton = [&](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        layout->addWidget(button);
        return button;
    };
    auto* generate = addButton("Generate Report", "generateReport");
    auto* vehicleNames = addButton("Edit Vehicle Names", "editVehicleNames");
    auto* zoneNames = addButton("Edit Zone Names", "editZoneNames");
    layout->addWidget(new QLabel(QStringLiteral("Hint: To see the report, open the log view."), this));

    connect(date_, &QDateEdit::dateChanged, this, &CDialogReporter::TakeDate);
    connect(generate, &QPushButton::clicked, this, &CDialogReporter::OnGenerateReport);
    connect(vehicleNames, &QPushButton::clicked, this, [this] { EditList("VehicleNames.txt"); });
    connect(zoneNames, &QPushButton::clicked, this, [this] { EditList("ZoneNames.txt"); });
}

CDialogReporter::~CDialogReporter() {
    doc_.RefreshLogViews();
}

void CDialogReporter::TakeDate() {
    const QDate day = date_->date();
    doc_.ReportDay = day.day();
    doc_.ReportMonth = day.month();
    doc_.ReportYear = day.year();
}

void CDialogReporter::OnGenerateReport() {
    TakeDate();
    doc_.WriteShiftReport(0);
}

void CDialogReporter::EditList(const char* fileName) {
    const QString path =
        QDir(QString::fromUtf8(afx::StartupFolder().GetString())).filePath(QString::fromLatin1(fileName));
    if (!QFile::exists(path)) {
        QFile list(path);
        list.open(QIODevice::WriteOnly); // an empty list to start from; the editor reports a failure
    }
    CString text;
    text.Format("No text editor could be started for %s.\nOpen the file with an editor of your choice.",
                path.toUtf8().constData());
    OpenWithDesktop(path, [text] { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); });
}

void CDialogReporter::keyPressEvent(QKeyEvent* event) {
    // Enter closes the dialog as Esc does; no button is the default.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ui::tools
