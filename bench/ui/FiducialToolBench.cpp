// The fiducial tool's live reprocessing: one threshold-slider step of the tool (the record reprocessed,
// its picture painted into the sensor image, the view asked to redraw it, the set point marked out of
// date) against the fiducial's own reprocessing of the same step, and against that reprocessing with
// the picture painted (the step's work without the dialog), on a 64 x 64 fiducial of a 1024 x 768
// sensor image. Prints both ratios of the medians, of the time per step and of the thread's own CPU
// time per step, which time spent preempted does not count. Then the same step and drags as an
// operator makes them (across the slider's range in steps of 1 %, 10 % and 50 % of it), the tool and
// the reprocessing taking turns on every step, which the load meets alike: these are judged against
// the goal (at most 1.2: the dialog adds little).
// The peer paints into a sensor image of its own, alike in size and pixels: in use nobody else writes
// the tool's image between two steps, and a write of it makes the tool's next step paint the whole
// picture.
#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/BitmapViewHost.h"
#include "ui/bitmap/dialogs/FiducialToolDialog.h"

#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"

#include <QApplication>
#include <QSlider>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 64;
constexpr int kLeft = 300;
constexpr int kTop = 400;
// The threshold slider's range: 0 to this.
constexpr int kThresholdMaximum = 65535;

// The view draws every change at once.
class DrawingHost : public ui::bitmap::dialogs::BitmapViewHost {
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

// A sensor image as the benchmark's document starts with.
std::unique_ptr<CDib> SensorImage() {
    auto image = std::make_unique<CDib>(1024, 768, 8);
    image->CreateSection();
    image->Fill(80);
    return image;
}

struct Setup {
    std::unique_ptr<CVarnoluxDoc> doc = std::make_unique<CVarnoluxDoc>();
    // The image the peer paints into.
    std::unique_ptr<CDib> peerImage = SensorImage();
    DrawingHost host;
    CFeducialInfo* record = nullptr;
    ui::bitmap::dialogs::FiducialToolDialog* tool = nullptr;
};

Setup& TheSetup() {
    static Setup* setup = [] {
        auto* s = new Setup;
        CVarnoluxDoc& doc = *s->doc;
        delete doc.SensorBitmaps[0];
        doc.SensorBitmaps[0] = SensorImage().release();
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
        s->tool = ui::bitmap::dialogs::OpenFiducialTool(doc, s->host, 0);
        return s;
    }();
    return *setup;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The thread's CPU time per iteration of the repetition that began at start, as the counter "cpu_us"
// (the timing around each step included: every benchmark here times alike).
void SetCpuPerIteration(benchmark::State& state, double start) {
    if (state.iterations() > 0)
        state.counters["cpu_us"] =
            1e6 * (ThreadCpuSeconds() - start) / static_cast<double>(state.iterations());
}

// One step of the threshold slider as the tool applies it.
void BM_ToolThresholdStep(benchmark::State& state) {
    Setup& s = TheSetup();
    QSlider* slider = s.tool->ThresholdSlider();
    // From where the previous repetition left the slider, so that every iteration moves it.
    int level = slider->value();
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        level = level == 30000 ? 30001 : 30000;
        const auto t0 = std::chrono::steady_clock::now();
        slider->setValue(level);
        state.SetIterationTime(Since(t0));
        if (s.record->thresholdLevel != level)
            state.SkipWithError("the step was not applied");
    }
    SetCpuPerIteration(state, cpuStart);
}
BENCHMARK(BM_ToolThresholdStep)->MinTime(1.0)->UseManualTime();

// The same step made on the record alone.
void BM_FiducialReprocess(benchmark::State& state) {
    Setup& s = TheSetup();
    int level = 30000;
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        level = level == 30000 ? 30001 : 30000;
        const auto t0 = std::chrono::steady_clock::now();
        s.record->thresholdLevel = level;
        s.record->Reprocess();
        benchmark::DoNotOptimize(s.record->result);
        state.SetIterationTime(Since(t0));
    }
    SetCpuPerIteration(state, cpuStart);
}
BENCHMARK(BM_FiducialReprocess)->MinTime(1.0)->UseManualTime();

// The step's core work without the dialog: the record reprocessed and its picture painted.
void BM_ReprocessAndPaint(benchmark::State& state) {
    Setup& s = TheSetup();
    CDib& image = *s.peerImage;
    int level = 30000;
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        level = level == 30000 ? 30001 : 30000;
        const auto t0 = std::chrono::steady_clock::now();
        s.record->thresholdLevel = level;
        s.record->Reprocess();
        image.PaintImage16ToRoi(s.record->workImage.get(), kLeft, kTop, kLeft + kSide + 1, kTop + kSide + 1,
                                s.record->displayOffset, s.record->displayGain);
        state.SetIterationTime(Since(t0));
    }
    SetCpuPerIteration(state, cpuStart);
}
BENCHMARK(BM_ReprocessAndPaint)->MinTime(1.0)->UseManualTime();

// A drag of the threshold slider: from level, the next position step levels on, turning back at either
// end of the slider's range. A step of one level goes back and forth between 30000 and 30001.
int NextLevel(int level, int step, int& direction) {
    if (step == 1)
        return level == 30000 ? 30001 : 30000;
    if (level + direction * step > kThresholdMaximum || level + direction * step < 0)
        direction = -direction;
    return std::clamp(level + direction * step, 0, kThresholdMaximum);
}

// The three take turns within every iteration, so that each meets the machine as the others do: a tool
// step, the record's reprocessing of the same step, and that reprocessing with the picture painted.
// Argument: the drag's step in levels (1, or 1 %, 10 % or 50 % of the range). Counters: the median time
// of each kind of step in the repetition, the tool's over the reprocessing's, and the share of the
// picture's samples that changed sides in the median step.
void BM_StepsInTurn(benchmark::State& state) {
    Setup& s = TheSetup();
    QSlider* slider = s.tool->ThresholdSlider();
    CDib& image = *s.peerImage;
    const int step = static_cast<int>(state.range(0));
    int level = step == 1 ? 30000 : slider->value();
    int direction = 1;
    const auto& stretched = s.record->stretchedImage->columns;
    std::vector<double> tool, reprocess, painted, crossed;
    for (std::vector<double>* times : {&tool, &reprocess, &painted, &crossed})
        times->reserve(1 << 20);
    for (auto _ : state) {
        const int before = level;
        level = NextLevel(level, step, direction);
        auto t0 = std::chrono::steady_clock::now();
        slider->setValue(level);
        tool.push_back(Since(t0));
        if (s.record->thresholdLevel != level)
            state.SkipWithError("the step was not applied");
        t0 = std::chrono::steady_clock::now();
        s.record->thresholdLevel = level;
        s.record->Reprocess();
        benchmark::DoNotOptimize(s.record->result);
        reprocess.push_back(Since(t0));
        t0 = std::chrono::steady_clock::now();
        s.record->thresholdLevel = level;
        s.record->Reprocess();
        image.PaintImage16ToRoi(s.record->workImage.get(), kLeft, kTop, kLeft + kSide + 1, kTop + kSide + 1,
                                s.record->displayOffset, s.record->displayGain);
        painted.push_back(Since(t0));
        state.SetIterationTime(tool.back() + reprocess.back() + painted.back());
        size_t changed = 0, samples = 0;
        for (const auto& column : stretched)
            for (const uint16_t v : column) {
                changed += (v > before) != (v > level);
                ++samples;
            }
        crossed.push_back(static_cast<double>(changed) / static_cast<double>(std::max<size_t>(samples, 1)));
    }
    const double toolStep = bench_support::MedianOf(tool);
    const double reprocessStep = bench_support::MedianOf(reprocess);
    state.counters["tool_us"] = 1e6 * toolStep;
    state.counters["reprocess_us"] = 1e6 * reprocessStep;
    state.counters["painted_us"] = 1e6 * bench_support::MedianOf(painted);
    state.counters["crossed_share"] = bench_support::MedianOf(crossed);
    if (reprocessStep > 0)
        state.counters["tool_over_reprocess"] = toolStep / reprocessStep;
}
// A drag's steps: one level, and 1 %, 10 % and 50 % of the range.
constexpr int kDragSteps[] = {1, kThresholdMaximum / 100, kThresholdMaximum / 10, kThresholdMaximum / 2};
BENCHMARK(BM_StepsInTurn)
    ->Arg(kDragSteps[0])
    ->Arg(kDragSteps[1])
    ->Arg(kDragSteps[2])
    ->Arg(kDragSteps[3])
    ->MinTime(1.0)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1; // Qt sees the program's name only; the rest are the benchmark's flags
    QApplication app(qtArgc, argv);
    // The document's log files go to a folder of the run's own.
    char folder[] = "/tmp/fiducial-tool-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    afx::SetStartupFolder(folder);
    afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    const std::string step =
        "\nthreshold step of a " + std::to_string(kSide) + " x " + std::to_string(kSide) + " fiducial: ";
    summary.PrintRatio(step + "tool / reprocessing", "BM_ToolThresholdStep", "BM_FiducialReprocess");
    summary.PrintRatio("tool / (reprocessing and painting the picture)", "BM_ToolThresholdStep",
                       "BM_ReprocessAndPaint");
    const auto cpu = [&summary](const char* name) {
        const bench_support::Median* median = summary.Find(name);
        if (median == nullptr)
            return 0.0;
        const auto found = median->counters.find("cpu_us");
        return found != median->counters.end() ? found->second : 0.0;
    };
    if (cpu("BM_FiducialReprocess") > 0 && cpu("BM_ReprocessAndPaint") > 0) {
        summary.PrintValue("on the thread's CPU clock: tool / reprocessing",
                           cpu("BM_ToolThresholdStep") / cpu("BM_FiducialReprocess"), "");
        summary.PrintValue("on the thread's CPU clock: tool / (reprocessing and painting)",
                           cpu("BM_ToolThresholdStep") / cpu("BM_ReprocessAndPaint"), "");
    }
    std::printf(
        "\ntaking turns in each iteration: tool / reprocessing (median steps), a drag's step in levels\n");
    for (const int step : kDragSteps) {
        const bench_support::Median* median = summary.Find("BM_StepsInTurn/" + std::to_string(step));
        if (median == nullptr)
            continue;
        const auto ratio = median->counters.find("tool_over_reprocess");
        const auto crossed = median->counters.find("crossed_share");
        if (ratio == median->counters.end() || crossed == median->counters.end())
            continue;
        const std::string what =
            step == 1 ? "step 30000 <-> 30001" : "drag in steps of " + std::to_string(step) + " levels";
        char share[64];
        std::snprintf(share, sizeof share, " (%.1f %% of the samples cross)", 100.0 * crossed->second);
        summary.PrintValue(what + share, ratio->second, "", bench_support::Goal::kAtMost, 1.2);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
