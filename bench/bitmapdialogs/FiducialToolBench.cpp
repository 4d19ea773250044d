// The fiducial tool's live reprocessing: one threshold-slider step of the tool (the record reprocessed,
// its picture painted into the sensor image, the view asked to redraw it, the set point marked out of
// date) against the fiducial's own reprocessing of the same step, and against that reprocessing with
// the picture painted (the step's work without the dialog), on a 64 x 64 fiducial of a 1024 x 768
// sensor image. Prints both ratios (goal <= 1.2: the dialog adds little).
#include "bitmapdialogs/BitmapDialogs.h"
#include "bitmapdialogs/BitmapViewHost.h"
#include "bitmapdialogs/FiducialToolDialog.h"

#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"

#include <QApplication>
#include <QSlider>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr int kSide = 64;
constexpr int kLeft = 300;
constexpr int kTop = 400;

// The view draws every change at once.
class DrawingHost : public bitmap_dialogs::BitmapViewHost {
public:
    QWidget* HostWidget() override { return &widget; }
    int ShownSensor() const override { return 0; }
    void SetMaximumZoom(double) override {}
    document::AdjustmentSensitivity& Sensitivity() override { return sensitivity; }
    void RequestFiducialRepaint(const imaging::CFeducialInfo*) override {}
    bool FiducialRepaintPending() const override { return false; }
    void ClearFiducialRepaint() override {}
    void FiducialToolClosed() override {}

    QWidget widget;
    document::AdjustmentSensitivity sensitivity;
};

struct Setup {
    std::unique_ptr<CVarnoluxDoc> doc = std::make_unique<CVarnoluxDoc>();
    DrawingHost host;
    CFeducialInfo* record = nullptr;
    bitmap_dialogs::FiducialToolDialog* tool = nullptr;
};

Setup& TheSetup() {
    static Setup* setup = [] {
        auto* s = new Setup;
        CVarnoluxDoc& doc = *s->doc;
        delete doc.SensorBitmaps[0];
        doc.SensorBitmaps[0] = new CDib(1024, 768, 8);
        doc.SensorBitmaps[0]->CreateSection();
        doc.SensorBitmaps[0]->Fill(80);
        auto record =
            std::make_unique<CFeducialInfo>(kSide, kSide, kLeft, kTop, kLeft + kSide + 1, kTop + kSide + 1);
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                record->templateImage->At(i, j) = static_cast<uint16_t>(i >= 30 ? 3000 + 7 * j : 200 + 5 * i);
        record->sensor = 0;
        record->thresholdOn = 1;
        record->noiseReduce = 1;
        record->Process();
        record->SetDisplayLevels();
        doc.SensorBitmaps[0]->CopyRoiToImage8(record->background.get(), kLeft, kTop, kLeft + kSide + 1,
                                              kTop + kSide + 1);
        s->record = record.release();
        doc.FiducialLists[0].Add(s->record);
        s->tool = bitmap_dialogs::OpenFiducialTool(doc, s->host, 0);
        return s;
    }();
    return *setup;
}

double gToolSeconds = 0, gReprocessSeconds = 0;
long gToolSteps = 0, gReprocessSteps = 0;
double gCoreSeconds = 0;
long gCoreSteps = 0;

// One step of the threshold slider as the tool applies it.
void BM_ToolThresholdStep(benchmark::State& state) {
    Setup& s = TheSetup();
    QSlider* slider = s.tool->ThresholdSlider();
    int level = 30000;
    for (auto _ : state) {
        level = level == 30000 ? 30001 : 30000;
        const auto t0 = std::chrono::steady_clock::now();
        slider->setValue(level);
        gToolSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++gToolSteps;
        if (s.record->thresholdLevel != level)
            state.SkipWithError("the step was not applied");
    }
}
BENCHMARK(BM_ToolThresholdStep)->MinTime(2.0);

// The same step made on the record alone.
void BM_FiducialReprocess(benchmark::State& state) {
    Setup& s = TheSetup();
    int level = 30000;
    for (auto _ : state) {
        level = level == 30000 ? 30001 : 30000;
        const auto t0 = std::chrono::steady_clock::now();
        s.record->thresholdLevel = level;
        s.record->Reprocess();
        benchmark::DoNotOptimize(s.record->result);
        gReprocessSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++gReprocessSteps;
    }
}
BENCHMARK(BM_FiducialReprocess)->MinTime(2.0);

// The step's core work without the dialog: the record reprocessed and its picture painted.
void BM_ReprocessAndPaint(benchmark::State& state) {
    Setup& s = TheSetup();
    CDib& image = *s.doc->SensorBitmaps[0];
    int level = 30000;
    for (auto _ : state) {
        level = level == 30000 ? 30001 : 30000;
        const auto t0 = std::chrono::steady_clock::now();
        s.record->thresholdLevel = level;
        s.record->Reprocess();
        image.PaintImage16ToRoi(s.record->workImage.get(), kLeft, kTop, kLeft + kSide + 1, kTop + kSide + 1,
                                s.record->displayOffset, s.record->displayGain);
        gCoreSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++gCoreSteps;
    }
}
BENCHMARK(BM_ReprocessAndPaint)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The document's log files go to a folder of the run's own.
    char folder[] = "/tmp/fiducial-tool-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    afx::SetStartupFolder(folder);
    afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gToolSteps > 0 && gReprocessSteps > 0) {
        const double tool = gToolSeconds / static_cast<double>(gToolSteps);
        const double alone = gReprocessSeconds / static_cast<double>(gReprocessSteps);
        std::printf("threshold step of a %d x %d fiducial: tool %.2f us, reprocessing alone %.2f us; ratio "
                    "tool/reprocessing %.2f (goal <= 1.2)\n",
                    kSide, kSide, tool * 1e6, alone * 1e6, tool / alone);
        if (gCoreSteps > 0) {
            const double core = gCoreSeconds / static_cast<double>(gCoreSteps);
            std::printf("reprocessing and painting the picture %.2f us; ratio tool/(reprocessing and "
                        "painting) %.2f\n",
                        core * 1e6, tool / core);
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
