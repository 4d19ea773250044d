// The scan-complete work for 500 defects on a 200,000-triangle body: the defect list fetched from an
// embedded qvt-sim, step 1 against the masks, step 2 on the body and the store into an SQLite file.
// Prints each step's time and share at the end; the line's takt time is about a minute a body.

#include "document/ComponentObjects.h"
#include "document/DefectProcessing.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "kortabase/new_database.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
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

constexpr int kDefects = 500;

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
        if (test_support::RunProgram({REGSVR_PATH, KORTABASE_LIBRARY_PATH}) != 0)
            std::abort();
        kortabase::CreateDatabaseFile((home / "DefectiveVehicles.sqlite").string());

        for (auto [entry, octet] :
             {std::pair{"QVT_IP_1", 127}, {"QVT_IP_2", 0}, {"QVT_IP_3", 0}, {"QVT_IP_4", 1}})
            profile->WriteProfileInt(afx::kProfileSection, entry, octet);
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = qvt.Port();
        QvtLinkSetConfig(&config);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> column(0, 299), row(0, 199);
        std::vector<qvtsim::RawDefect> defects;
        for (int i = 0; i < kDefects; ++i)
            defects.push_back({column(random), row(random), 2, 3, 6});
        qvt.SetDefects(defects);

        doc = std::make_unique<CVarnoluxDoc>();
        doc->Certified = 1;
        doc->GetDefectImagesOn = 0;
        // A gently waved sheet across every pixel's ray: 500 x 200 quads, 200,000 triangles.
        CArray<float, float>& mesh = doc->CadMeshes[0];
        mesh.SetSize(200000 * 9);
        float* m = mesh.GetData();
        auto depth = [](float x, float z) { return 5.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f); };
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 500; ++c) {
                const float x0 = -10.0f + 0.65f * c, x1 = x0 + 0.65f;
                const float z0 = -220.0f + 2.2f * r, z1 = z0 + 2.2f;
                const float quad[18] = {x0, depth(x0, z0), z0, x1, depth(x1, z0), z0, x0, depth(x0, z1), z1,
                                        x1, depth(x1, z0), z0, x1, depth(x1, z1), z1, x0, depth(x0, z1), z1};
                for (float v : quad)
                    *m++ = v;
            }
        doc->OctreeRoots[0] = OctTree::Build(mesh.GetData(), mesh.GetSize());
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
};

Setup& Line() {
    static Setup setup;
    return setup;
}

std::map<std::string, double> msPerScan;
int placedDefects = 0;

void BM_ScanComplete(benchmark::State& state) {
    Setup& s = Line();
    CVarnoluxDoc& doc = *s.doc;
    Clock::duration fetch{}, step1{}, step2{}, store{};
    for (auto _ : state) {
        doc.CurrentVehicle.cid = 4711;
        doc.CurrentVehicle.bodyStyle = 1;
        auto t0 = Clock::now();
        doc.ClearDefects();
        doc.GetQvtDefects();
        auto t1 = Clock::now();
        doc.ProcessDefectsStep1();
        auto t2 = Clock::now();
        doc.ProcessDefectsStep2();
        auto t3 = Clock::now();
        doc.StoreDefectsInDatabase();
        auto t4 = Clock::now();
        fetch += t1 - t0;
        step1 += t2 - t1;
        step2 += t3 - t2;
        store += t4 - t3;
        if (doc.CurrentDefects.defects.GetSize() != kDefects)
            state.SkipWithError("the defect list did not arrive");
        int placed = 0;
        for (int i = 0; i < kDefects; ++i)
            placed += doc.CurrentDefects.records[i].defectClass > 1 &&
                      doc.CurrentDefects.points[i].x != document::kNoSurfaceCoordinate;
        if (placed == 0)
            state.SkipWithError("no defect was placed on the body");
        placedDefects = placed;
    }
    const double n = static_cast<double>(state.iterations());
    auto ms = [n](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
    msPerScan = {{"fetch", ms(fetch)}, {"step 1", ms(step1)}, {"step 2", ms(step2)}, {"store", ms(store)}};
}

BENCHMARK(BM_ScanComplete)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double total = 0;
    for (const auto& [name, ms] : msPerScan)
        total += ms;
    std::printf("scan complete, %d defects (%d placed on the body), 200,000 triangles: %.1f ms\n", kDefects,
                placedDefects, total);
    for (const auto& [name, ms] : msPerScan)
        std::printf("  %-7s %8.1f ms  %5.1f %%\n", name.c_str(), ms, total > 0 ? 100.0 * ms / total : 0.0);
    return 0;
}
