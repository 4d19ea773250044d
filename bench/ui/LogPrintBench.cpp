// The log page of a shift (4,000 lines, as the document writes them) printed from File Print's start to
// its end on a PDF printer, against Qt's own printing of the same lines as plain text: a QTextDocument
// printed on a PDF printer of the same resolution. Both time and file size; offscreen platform.

#include "QtBenchmarkApp.h"

#include "ui/app/LogPagePrint.h"
#include "ui/app/LogView.h"
#include "ui/app/PageImages.h"
#include "ui/base/SharedPrinter.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "document/OperationLog.h"
#include "document/VarnoluxDoc.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kLines = 4000;

struct Shift {
    QTemporaryDir home;
    std::unique_ptr<CVarnoluxDoc> doc;
    QStringList lines; // as the page shows them, newest first

    Shift() {
        afx::SetStartupFolder(home.path().toLocal8Bit().constData());
        afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
        afx::SetUi(std::make_shared<afx::RecordingUiServices>());
        ui::app::InstallPageImages(home.path());
        doc = std::make_unique<CVarnoluxDoc>();
        CVarnoluxDoc::LogBatch batch(*doc);
        // Vehicles as the line logs them, one in ten with an error.
        for (int k = 0; lines.size() < kLines; ++k) {
            const int cid = 250000 + k / 5;
            QString text;
            switch (k % 5) {
            case 0:
                text = QStringLiteral("Scan Start Has Been Detected");
                break;
            case 1:
                text = QStringLiteral("CID: %1    Style: %2    Color: 7A5    Silver Metallic")
                           .arg(cid)
                           .arg(k % 3 + 11);
                break;
            case 2:
                text = k % 50 == 2
                           ? QStringLiteral("***** Error: Failed to get the defect list from QVT *****")
                           : QStringLiteral("Scan Complete Message Received");
                break;
            case 3:
                text = QStringLiteral("%1 defects were stored into the database.").arg(k % 37);
                break;
            default:
                text = QStringLiteral("Vehicle CID %1 done in %2 ms").arg(cid).arg(900 + k % 200);
            }
            doc->AddToLog(text.toLatin1().constData(), 1);
            lines.prepend(QStringLiteral("%1) %2").arg(NextLogLineNumber - 1).arg(text));
        }
    }
    ~Shift() {
        doc.reset();
        afx::SetUi(nullptr);
    }
};

// Made on first use; dropped in main while the application object still lives.
std::unique_ptr<Shift> shared;

Shift& Shared() {
    if (!shared)
        shared = std::make_unique<Shift>();
    return *shared;
}

// A PDF printer like the program's (QPrinter::HighResolution, as its shared printer).
void ToPdf(QPrinter& printer, const QString& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
}

void LogPagePrint(benchmark::State& state) {
    Shift& shift = Shared();
    const QString file = shift.home.filePath("log.pdf");
    ToPdf(ui::base::SharedPrinter(), file);
    const QUrl page = ui::app::LogView::PageUrl(*shift.doc);
    for (auto _ : state) {
        ui::app::LogPagePrint* print = ui::app::LogPagePrint::Start(page);
        if (!print) {
            state.SkipWithError("another print runs");
            return;
        }
        bool printed = false;
        QEventLoop loop;
        QObject::connect(print, &ui::app::LogPagePrint::Finished, &loop, [&](bool done) {
            printed = done;
            loop.quit();
        });
        loop.exec();
        if (!printed) {
            state.SkipWithError("the log page was not printed");
            return;
        }
    }
    state.counters["file_KB"] = static_cast<double>(QFileInfo(file).size()) / 1024.0;
}

void PlainTextDocumentPrint(benchmark::State& state) {
    Shift& shift = Shared();
    const QString file = shift.home.filePath("plain.pdf");
    const QString text = shift.lines.join(QLatin1Char('\n'));
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, file);
        QTextDocument document;
        document.setPlainText(text);
        document.print(&printer);
    }
    state.counters["file_KB"] = static_cast<double>(QFileInfo(file).size()) / 1024.0;
}

} // namespace

BENCHMARK(LogPagePrint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PlainTextDocumentPrint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    const QtBenchmarkApp qt(argv);
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    const std::size_t lines = shared ? static_cast<std::size_t>(shared->lines.size()) : 0;
    shared.reset();
    std::printf("\n%zu log lines; ratios of the medians (above 1: the log page's print is dearer)\n", lines);
    summary.PrintRatio("log page print / QTextDocument plain-text print, time", "LogPagePrint",
                       "PlainTextDocumentPrint", bench_support::Goal::kAtMost, 2.0);
    const bench_support::Median* ours = summary.Find("LogPagePrint");
    const bench_support::Median* peer = summary.Find("PlainTextDocumentPrint");
    if (ours && peer && peer->counters.count("file_KB") && peer->counters.at("file_KB") > 0)
        summary.PrintValue("log page print / QTextDocument plain-text print, file size",
                           ours->counters.at("file_KB") / peer->counters.at("file_KB"), "",
                           bench_support::Goal::kAtMost, 2.0);
    return 0;
}
