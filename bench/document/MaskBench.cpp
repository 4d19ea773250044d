// Repair-mask generation for a 2,000 x 1,500 sensor image with 40 boundary lines (20 wavy lines
// across, 20 down, 400 points each) and 25 zones: New Mask, Regenerate (build, zone fills,
// composition, corner rounding) and the corner rounding alone, in ms per megapixel of the mask.
// The Regenerate benchmark also reports each stage's share: the build measured as New Mask, the
// rounding as Round the corners on the same mask, the zone fills and composition as the rest.

#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "support/MaskDocument.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;
constexpr int kLinesEachWay = 20;
constexpr int kPointsPerLine = 400;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

struct Setup {
    test_support::TempDir home{"mask-bench"};
    std::unique_ptr<CVarnoluxDoc> doc;

    Setup() {
        afx::SetStartupFolder(home.Path().c_str());
        afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
        afx::SetUi(std::make_shared<afx::RecordingUiServices>());

        doc = std::make_unique<CVarnoluxDoc>();
        test_support::UseIdentityCalibration(*doc);
        test_support::UseSensorImage(*doc, kWidth, kHeight);

        std::vector<double> points(3 * kPointsPerLine);
        for (int l = 0; l < kLinesEachWay; ++l) {
            for (bool across : {true, false}) {
                const double at = (l + 0.5) * (across ? kHeight : kWidth) / kLinesEachWay;
                const double length = across ? kWidth : kHeight;
                for (int k = 0; k < kPointsPerLine; ++k) {
                    const double along = length * k / (kPointsPerLine - 1);
                    const double off = at + 12.0 * std::sin(along / 90.0 + l);
                    points[3 * k] = across ? along : off;
                    points[3 * k + 1] = across ? off : along;
                    points[3 * k + 2] = 0.0;
                }
                doc->AddBoundaryPolyline(points.data(), kPointsPerLine);
            }
        }
        // Narrow widths so that the cells between the lines keep a tool area to round.
        doc->EdgeTolerance = 10;
        doc->ToolTolerance = 16;
        doc->ToolRadius = 20;
        MakeZones();
    }
    ~Setup() {
        doc.reset();
        afx::SetUi(nullptr);
    }

    // New Mask and 25 zones in the cells between the lines.
    void MakeZones() {
        doc->OnNewMask();
        const int height = doc->ScannerMask[0]->Height();
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                const int x = static_cast<int>((4 * i + 1.0) * kWidth / kLinesEachWay);
                const int y = static_cast<int>((4 * j + 1.0) * kHeight / kLinesEachWay);
                doc->AddZoneSeed(x, height - y);
            }
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

template <class F>
double Time(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return Seconds(std::chrono::steady_clock::now() - start);
}

void Report(benchmark::State& state, double seconds, int runs) {
    state.counters["ms_per_Mpx"] = seconds / runs * 1000.0 / kMegapixels;
    state.counters["ms"] = seconds / runs * 1000.0;
}

void BM_NewMask(benchmark::State& state) {
    Setup& s = Shared();
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        total += Time([&] { s.doc->OnNewMask(); });
        ++runs;
        state.PauseTiming();
        s.MakeZones();
        state.ResumeTiming();
    }
    Report(state, total, runs);
}

void BM_RoundCorners(benchmark::State& state) {
    Setup& s = Shared();
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.doc->OnRegenerate();
        state.ResumeTiming();
        total += Time([&] { s.doc->OnRoundCorners(); });
        ++runs;
    }
    Report(state, total, runs);
}

void BM_Regenerate(benchmark::State& state) {
    Setup& s = Shared();
    double regenerate = 0.0;
    double build = 0.0;
    double round = 0.0;
    int runs = 0;
    for (auto _ : state) {
        regenerate += Time([&] { s.doc->OnRegenerate(); });
        ++runs;
        state.PauseTiming();
        build += Time([&] { s.doc->OnNewMask(); });
        s.MakeZones();
        s.doc->OnRegenerate();
        round += Time([&] { s.doc->OnRoundCorners(); });
        state.ResumeTiming();
    }
    Report(state, regenerate, runs);
    const double fills = std::max(0.0, regenerate - build - round);
    state.counters["share_build_pct"] = 100.0 * build / regenerate;
    state.counters["share_fill_compose_pct"] = 100.0 * fills / regenerate;
    state.counters["share_round_pct"] = 100.0 * round / regenerate;
}

BENCHMARK(BM_NewMask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundCorners)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Regenerate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {}))
        return 1;
    if (const bench_support::Median* regenerate = summary.Find("BM_Regenerate"))
        summary.PrintValue("\nRegenerate, 2,000 x 1,500 mask with 40 lines and 25 zones",
                           regenerate->seconds * 1e3, "ms", bench_support::Goal::kAtMost, 100.0);
    return 0;
}
