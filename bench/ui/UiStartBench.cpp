// The operator program: from start to the main window shown, and to a 200,000-triangle .psr shown
// in its CAD window, each as a ratio to loading the same .psr headless in the same run; and one log
// line from the document to the text of the log view, at 10 lines a second.
// Needs a display with OpenGL: xvfb-run -a build/release/bench/ui/ui_start_bench

#include "app/Application.h"
#include "app/ChildFrame.h"
#include "app/LogView.h"
#include "app/MainFrame.h"
#include "app/SplashWindow.h"
#include "base/GlViewBase.h"

#include "afx/IniProfileSettings.h"
#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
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
#include <map>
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
std::map<std::string, double> meanSeconds;

void Record(const benchmark::State& state, const char* name, double total) {
    if (state.iterations() > 0)
        meanSeconds[name] = total / static_cast<double>(state.iterations());
}

void CloseAll(ui::Application& app) {
    for (CVarnoluxDoc* doc : app.Documents().Documents())
        doc->SetModifiedFlag(FALSE);
    app.Documents().CloseAll();
    QApplication::processEvents();
}

void BM_OpenPsrHeadless(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        document::DocumentManager documents;
        const auto start = std::chrono::steady_clock::now();
        CVarnoluxDoc* doc = documents.OpenDocumentFile(home->psr.toLocal8Bit().constData());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!doc)
            state.SkipWithError("open failed");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    Record(state, "headless", total);
}
BENCHMARK(BM_OpenPsrHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToMainWindowShown(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto app = std::make_unique<ui::Application>();
        app->Start({});
        if (!QTest::qWaitForWindowExposed(app->Frame()))
            state.SkipWithError("main window not shown");
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        if (ui::SplashWindow::Shown())
            ui::SplashWindow::Shown()->Hide();
        CloseAll(*app);
        app.reset();
        QApplication::processEvents();
    }
    Record(state, "shown", total);
}
BENCHMARK(BM_StartToMainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToPsrShown(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto app = std::make_unique<ui::Application>();
        app->Start({});
        CVarnoluxDoc* doc = app->OpenFile(home->psr.toLocal8Bit().constData());
        ui::DocumentViewBase* view = app->Frame()->ActiveView();
        if (!doc || !view || !QTest::qWaitForWindowExposed(view->Widget()))
            state.SkipWithError("document not shown");
        QApplication::processEvents();
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        if (ui::SplashWindow::Shown())
            ui::SplashWindow::Shown()->Hide();
        CloseAll(*app);
        app.reset();
        QApplication::processEvents();
    }
    Record(state, "opened", total);
}
BENCHMARK(BM_StartToPsrShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LogLineShownAt10PerSecond(benchmark::State& state) {
    ui::Application app;
    app.Start({});
    if (ui::SplashWindow::Shown())
        ui::SplashWindow::Shown()->Hide();
    CVarnoluxDoc* doc = app.FileNew();
    auto* frame = app.Frame()->OpenFrame(*doc, DocumentViewKind::Log);
    auto* view = frame ? dynamic_cast<ui::LogView*>(frame->ActiveView()) : nullptr;
    if (!view) {
        state.SkipWithError("no log view");
        return;
    }
    QTest::qWait(1000);
    int n = 0;
    double total = 0;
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
        total += seconds;
        // The next line 100 ms after this one.
        while (clock.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Record(state, "log line", total);
    CloseAll(app);
}
BENCHMARK(BM_LogLineShownAt10PerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    ui::EnableSharedGlContexts();
    QApplication qt(argc, argv);
    Home setup;
    home = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (meanSeconds.count("headless") && meanSeconds["headless"] > 0) {
        const double headless = meanSeconds["headless"];
        std::printf("headless .psr load: %.1f ms\n", headless * 1e3);
        if (meanSeconds.count("shown"))
            std::printf("start to main window shown: %.1f ms = %.2f x the headless load\n",
                        meanSeconds["shown"] * 1e3, meanSeconds["shown"] / headless);
        if (meanSeconds.count("opened"))
            std::printf("start to the .psr shown: %.1f ms = %.2f x the headless load\n",
                        meanSeconds["opened"] * 1e3, meanSeconds["opened"] / headless);
    }
    if (meanSeconds.count("log line"))
        std::printf("log line to log view at 10 lines/s: %.1f ms per line\n", meanSeconds["log line"] * 1e3);
    home = nullptr;
    return 0;
}
