// The scan-complete work for 50, 500 and 5,000 defects on bodies of about 20,000, 200,000 and 2,000,000
// triangles: the defect list fetched from an embedded qvt-sim, step 1 against the masks, step 2 on the
// body and the store into an SQLite file, with the log lines of one scan step. Prints each step's median
// time and share at the end; the goal is below 20 ms for 500 defects on 200,000 triangles.

#include "document/ComponentObjects.h"
#include "document/DefectProcessing.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "kortabase/new_database.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/BuildPaths.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "geometry/OctTree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Setup {
    test_support::TempDir tmp{"scan-bench"};
    const fs::path& home = tmp.Path();
    std::shared_ptr<afx::MemoryProfileSettings> profile = std::make_shared<afx::MemoryProfileSettings>();
    qvtsim::Simulator qvt;
    std::unique_ptr<CVarnoluxDoc> doc;

    Setup() {
        afx::SetStartupFolder(home.c_str());
        afx::SetProfile(profile);
        afx::SetUi(std::make_shared<afx::RecordingUiServices>());
        setenv("VARNOLUX_COM_REGISTRY", (home / "classes.ini").c_str(), 1);
        if (test_support::RunProgram(
                {test_support::TargetFile("regsvr"), test_support::TargetFile("Kortabase")}) != 0)
            std::abort();
        kortabase::CreateDatabaseFile((home / "DefectiveVehicles.sqlite").string());

        for (auto [entry, octet] :
             {std::pair{"QVT_IP_1", 127}, {"QVT_IP_2", 0}, {"QVT_IP_3", 0}, {"QVT_IP_4", 1}})
            profile->WriteProfileInt(afx::kProfileSection, entry, octet);
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = qvt.Port();
        QvtLinkSetConfig(&config);
        doc = std::make_unique<CVarnoluxDoc>();
        doc->Certified = 1;
        doc->GetDefectImagesOn = 0;
        auto paint = [](CDib* dib, auto value) {
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x)
                    dib->Bits()[y * 300 + x] = value(x);
        };
        paint(doc->ToolMask[0], [](int x) { return uint8_t(x < 100 ? 255 : 0); });
        paint(doc->ScannerMask[0], [](int x) { return uint8_t(x >= 100 && x < 200 ? 127 : 0); });
        paint(doc->ZoneBitmap[0], [](int x) { return uint8_t(1 + x / 50); });
        int attempted = 0;
        if (ConnectQvt(&attempted) != 0)
            std::abort();
    }
    ~Setup() {
        QVTClose();
        doc.reset();
        document::ReleaseComponentObjects();
    }

    // The scanner's list: count defects spread over the masks.
    void UseDefects(int count) {
        if (count == defectCount)
            return;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> column(0, 299), row(0, 199);
        std::vector<qvtsim::RawDefect> defects;
        for (int i = 0; i < count; ++i)
            defects.push_back({column(random), row(random), 2, 3, 6});
        qvt.SetDefects(defects);
        defectCount = count;
    }

    // A gently waved sheet across every pixel's ray, the same area at every size: 500 x 200 quads at
    // 200,000 triangles, both counts scaled by the square root of the size's ratio for the others.
    void UseBody(int triangles) {
        if (triangles == bodyTriangles)
            return;
        OctTree::Delete(doc->OctreeRoots[0]);
        doc->OctreeRoots[0] = nullptr;
        const double scale = std::sqrt(triangles / 200000.0);
        const int columns = static_cast<int>(std::lround(500 * scale));
        const int rows = static_cast<int>(std::lround(200 * scale));
        const float width = 325.0f / static_cast<float>(columns), height = 440.0f / static_cast<float>(rows);
        CArray<float, float>& mesh = doc->CadMeshes[0];
        mesh.SetSize(columns * rows * 18);
        float* m = mesh.GetData();
        auto depth = [](float x, float z) { return 5.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f); };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const float x0 = -10.0f + width * static_cast<float>(c), x1 = x0 + width;
                const float z0 = -220.0f + height * static_cast<float>(r), z1 = z0 + height;
                const float quad[18] = {x0, depth(x0, z0), z0, x1, depth(x1, z0), z0, x0, depth(x0, z1), z1,
                                        x1, depth(x1, z0), z0, x1, depth(x1, z1), z1, x0, depth(x0, z1), z1};
                for (float v : quad)
                    *m++ = v;
            }
        doc->OctreeRoots[0] = OctTree::Build(mesh.GetData(), mesh.GetSize());
        bodyTriangles = triangles;
    }

    int defectCount = -1;
    int bodyTriangles = -1;
};

Setup& Line() {
    static Setup setup;
    return setup;
}

const char* const kSteps[] = {"fetch", "step 1", "step 2", "store"};

// Arguments: defects, triangles.
void BM_ScanComplete(benchmark::State& state) {
    Setup& s = Line();
    const int defects = static_cast<int>(state.range(0));
    s.UseDefects(defects);
    s.UseBody(static_cast<int>(state.range(1)));
    CVarnoluxDoc& doc = *s.doc;
    Clock::duration fetch{}, step1{}, step2{}, store{};
    int placed = 0;
    for (auto _ : state) {
        doc.CurrentVehicle.cid = 4711;
        doc.CurrentVehicle.bodyStyle = 1;
        // The scan-complete step's log lines reach the page together, as in the line's sequence.
        auto batch = std::make_unique<CVarnoluxDoc::LogBatch>(doc);
        auto t0 = Clock::now();
        doc.ClearDefects();
        doc.GetQvtDefects();
        auto t1 = Clock::now();
        doc.ProcessDefectsStep1();
        auto t2 = Clock::now();
        doc.ProcessDefectsStep2();
        auto t3 = Clock::now();
        doc.StoreDefectsInDatabase();
        batch.reset();
        auto t4 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t4 - t0).count());
        fetch += t1 - t0;
        step1 += t2 - t1;
        step2 += t3 - t2;
        store += t4 - t3;
        if (doc.CurrentDefects.defects.GetSize() != defects)
            state.SkipWithError("the defect list did not arrive");
        placed = 0;
        for (int i = 0; i < defects; ++i)
            placed += doc.CurrentDefects.records[i].defectClass > 1 &&
                      doc.CurrentDefects.points[i].x != document::kNoSurfaceCoordinate;
        if (placed == 0)
            state.SkipWithError("no defect was placed on the body");
    }
    const double n = static_cast<double>(state.iterations());
    auto ms = [n](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
    const double times[] = {ms(fetch), ms(step1), ms(step2), ms(store)};
    for (int i = 0; i < 4; ++i)
        state.counters[std::string(kSteps[i]) + " ms"] = times[i];
    state.counters["placed"] = placed;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * defects);
}

BENCHMARK(BM_ScanComplete)
    ->ArgNames({"defects", "triangles"})
    ->Args({50, 200000})
    ->Args({500, 20000})
    ->Args({500, 200000})
    ->Args({500, 2000000})
    ->Args({5000, 200000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {}))
        return 1;
    std::printf("\nscan complete (medians of the whole and of each step)\n");
    for (const auto& [defects, triangles] :
         {std::pair{50, 200000}, {500, 20000}, {500, 200000}, {500, 2000000}, {5000, 200000}}) {
        const std::string name =
            "BM_ScanComplete/defects:" + std::to_string(defects) + "/triangles:" + std::to_string(triangles);
        const bench_support::Median* scan = summary.Find(name);
        if (!scan)
            continue;
        const double total = scan->seconds * 1e3;
        const std::string what =
            std::to_string(defects) + " defects on " + std::to_string(triangles) + " triangles";
        const bool goal = defects == 500 && triangles == 200000;
        summary.PrintValue(what, total, "ms", goal ? bench_support::Goal::kBelow : bench_support::Goal::kNone,
                           20.0);
        for (const char* step : kSteps) {
            const auto it = scan->counters.find(std::string(step) + " ms");
            if (it != scan->counters.end())
                std::printf("    %-7s %8.2f ms  %5.1f %%\n", step, it->second,
                            total > 0 ? 100.0 * it->second / total : 0.0);
        }
    }
    return 0;
}
