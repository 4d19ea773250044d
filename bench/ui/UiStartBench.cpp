// The operator program: from start to the main window shown, and to a 200,000-triangle .psr shown
// in its CAD window, each as a ratio to loading the same .psr headless in the same run; and one log
// line from the document to the text of the log view, each line logged once the one before is shown.
// Needs a display with OpenGL: xvfb-run -a build/release/bench/ui/ui_start_bench

#include "ui/app/Application.h"
#include "ui/app/ChildFrame.h"
#include "ui/app/LogView.h"
#include "ui/app/MainFrame.h"
#include "ui/app/SplashWindow.h"
#include "ui/base/GlViewBase.h"

#include "afx/IniProfileSettings.h"
#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "document/DocumentFile.h"
#include "document/DocumentManager.h"
#include "document/VarnoluxDoc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Home {
    QTemporaryDir dir;
    QString psr;

    Home() {
        ::setenv("VARNOLUX_HOME", dir.path().toLocal8Bit().constData(), 1);
        ::setenv("VARNOLUX_COM_REGISTRY", (dir.path() + "/com-classes.ini").toLocal8Bit().constData(), 1);
        afx::SetProfile(std::make_shared<afx::IniProfileSettings>(
            (dir.path() + "/settings.ini").toLocal8Bit().constData()));
        afx::SetStartupFolder(dir.path().toLocal8Bit().constData());
        // A 500 x 200 grid of quads: 200,000 triangles.
        CVarnoluxDoc doc;
        CArray<float, float>& mesh = doc.CadMeshes[0];
        mesh.SetSize(200000 * 9);
        float* m = mesh.GetData();
        for (int row = 0; row < 200; ++row)
            for (int col = 0; col < 500; ++col) {
                const float x = static_cast<float>(col);
                const float y = static_cast<float>(row);
                const float z = 0.01f * static_cast<float>((col * row) % 97);
                const float quad[18] = {x,     y, z, x + 1, y,     z, x, y + 1, z,
                                        x + 1, y, z, x + 1, y + 1, z, x, y + 1, z};
                for (float v : quad)
                    *m++ = v;
            }
        psr = dir.path() + "/large.psr";
        document::WriteDocumentFile(doc, psr.toLocal8Bit().constData());
    }
};

Home* home = nullptr;

void CloseAll(ui::app::Application& app) {
    for (CVarnoluxDoc* doc : app.Documents().Documents())
        doc->SetModifiedFlag(FALSE);
    app.Documents().CloseAll();
    QApplication::processEvents();
}

void BM_OpenPsrHeadless(benchmark::State& state) {
    for (auto _ : state) {
        document::DocumentManager documents;
        const auto start = std::chrono::steady_clock::now();
        CVarnoluxDoc* doc = documents.OpenDocumentFile(home->psr.toLocal8Bit().constData());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!doc)
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenPsrHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration starts the program and times it until shown(app) has returned; false from it
// fails the run with failure. The program is closed again outside the time.
template <class Shown>
void TimeProgramStart(benchmark::State& state, Shown&& shown, const char* failure) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto app = std::make_unique<ui::app::Application>();
        app->Start({});
        if (!shown(*app))
            state.SkipWithError(failure);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (ui::app::SplashWindow::Shown())
            ui::app::SplashWindow::Shown()->Hide();
        CloseAll(*app);
        app.reset();
        QApplication::processEvents();
    }
}

void BM_StartToMainWindowShown(benchmark::State& state) {
    TimeProgramStart(
        state, [](ui::app::Application& app) { return QTest::qWaitForWindowExposed(app.Frame()); },
        "main window not shown");
}
BENCHMARK(BM_StartToMainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToPsrShown(benchmark::State& state) {
    TimeProgramStart(
        state,
        [](ui::app::Application& app) {
            CVarnoluxDoc* doc = app.OpenFile(home->psr.toLocal8Bit().constData());
            ui::base::DocumentViewBase* view = app.Frame()->ActiveView();
            const bool shown = doc && view && QTest::qWaitForWindowExposed(view->Widget());
            QApplication::processEvents();
            return shown;
        },
        "document not shown");
}
BENCHMARK(BM_StartToPsrShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LogLineShownLineAfterLine(benchmark::State& state) {
    ui::app::Application app;
    app.Start({});
    if (ui::app::SplashWindow::Shown())
        ui::app::SplashWindow::Shown()->Hide();
    CVarnoluxDoc* doc = app.FileNew();
    auto* frame = app.Frame()->OpenFrame(*doc, DocumentViewKind::Log);
    auto* view = frame ? dynamic_cast<ui::app::LogView*>(frame->ActiveView()) : nullptr;
    if (!view) {
        state.SkipWithError("no log view");
        return;
    }
    QTest::qWait(1000);
    int n = 0;
    for (auto _ : state) {
        const QString line = QStringLiteral("Benchmark line %1").arg(++n);
        QElapsedTimer clock;
        clock.start();
        doc->AddToLog(line.toLocal8Bit().constData(), 1);
        bool shown = false;
        while (!shown && clock.elapsed() < 5000) {
            bool answered = false;
            view->page()->toPlainText([&](const QString& text) {
                shown = text.contains(line);
                answered = true;
            });
            while (!answered)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!shown)
            state.SkipWithError("line not shown");
        state.SetIterationTime(seconds);
        // The next line once this one is shown, and at least 100 ms after it was logged.
        while (clock.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    CloseAll(app);
}
BENCHMARK(BM_LogLineShownLineAfterLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    ui::base::EnableSharedGlContexts();
    int qtArgc = 1; // Qt sees the program's name only; the rest are the benchmark's flags
    QApplication qt(qtArgc, argv);
    Home setup;
    home = &setup;
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 3}))
        return 1;
    std::printf("\n");
    if (const bench_support::Median* headless = summary.Find("BM_OpenPsrHeadless")) {
        summary.PrintValue("headless .psr load", headless->seconds * 1e3, "ms");
        summary.PrintRatio("start to main window shown / headless load", "BM_StartToMainWindowShown",
                           "BM_OpenPsrHeadless");
        summary.PrintRatio("start to the .psr shown / headless load", "BM_StartToPsrShown",
                           "BM_OpenPsrHeadless");
    }
    if (const bench_support::Median* line = summary.Find("BM_LogLineShownLineAfterLine"))
        summary.PrintValue("log line to log view, each once the last is shown", line->seconds * 1e3,
                           "ms per line");
    home = nullptr;
    return 0;
}
