#include "DistributionPlotWindow.h"

#include "document/DistributionPlot.h"

#include "afx/UiServices.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>

namespace ui::bitmap::view {

namespace {

QString FromC(const CString& text) {
    return QString::fromLocal8Bit(text.GetString());
}

void ShowPlot(const QPixmap& picture, const QString& caption, QWidget* owner) {
    auto* window = new QWidget(owner->window(), Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("DistributionPlotWindow");
    window->setWindowTitle("Sensor Data Distribution Plot");
    auto* layout = new QVBoxLayout(window);
    auto* image = new QLabel(window);
    image->setObjectName("plot");
    image->setPixmap(picture);
    auto* text = new QLabel(caption, window);
    text->setObjectName("caption");
    layout->addWidget(image);
    layout->addWidget(text);
    window->show();
}

void Refuse(const QString& text) {
    AfxMessageBox(text.toLocal8Bit().constData(), MB_OK | MB_ICONERROR);
}

} // namespace

void RunDistributionPlot(const document::DistributionPlot& plot, QWidget* owner) {
    const QString gnuplot = QStandardPaths::findExecutable("gnuplot");
    if (gnuplot.isEmpty()) {
        Refuse("The distribution plot needs the program gnuplot, which is not installed.");
        return;
    }
    const QString imagePath = FromC(plot.imagePath);
    const QString caption = FromC(plot.caption);
    QFile::remove(imagePath); // never show an earlier plot
    auto* process = new QProcess(owner);
    process->setProgram(gnuplot);
    process->setArguments({FromC(plot.scriptPath)});
    process->setWorkingDirectory(QFileInfo(FromC(plot.scriptPath)).absolutePath());
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, owner,
                     [process, imagePath, caption, owner](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         const QPixmap picture(imagePath);
                         if (status != QProcess::NormalExit || exitCode != 0 || picture.isNull()) {
                             Refuse("gnuplot could not draw the distribution plot:\n" +
                                    QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
                             return;
                         }
                         ShowPlot(picture, caption, owner);
                     });
    QObject::connect(process, &QProcess::errorOccurred, owner, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        Refuse("gnuplot could not be started: " + process->errorString());
    });
    process->start();
}

} // namespace ui::bitmap::view
