// The demo line's pace: whole scans of the demo document (PLC read, fiducial test, defect list, both
// processing steps, defect images, store, re-arming) against the embedded simulators, as fast as the
// line lets them come, in a temporary folder of the run's own. Reported as scans per minute and as a
// ratio to the line's takt of one body a minute, and as the program's own work per scan: the scan's
// time without the waits the line asks for (half a second after each arming) and without the
// simulators' preparation of the next vehicle. The demo's own scripts pace scans by the simulator
// instead.
#include "demo/DemoInstallation.h"
#include "document/DocumentFile.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "plcsim/simulator.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/BuildPaths.h"
#include "support/LineShutdown.h"
#include "support/RunProgram.h"
#include "support/ScanMessages.h"
#include "support/TempDir.h"

#include "afx/IniProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "qvtsim/DemoCycle.h"
#include "qvtsim/PgmFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr double kTaktBodiesPerMinute = 1.0;

struct Line {
    test_support::TempDir folder{"demo-line-bench"};
    demo::DemoLayout layout;
    std::shared_ptr<afx::RecordingUiServices> ui = std::make_shared<afx::RecordingUiServices>();
    qvtsim::Simulator qvt;
    plcsim::Simulator plc;
    qvtsim::Image area;
    qvtsim::Image image;
    std::unique_ptr<CVarnoluxDoc> doc;
    test_support::ScanMessages messages{*ui};
    std::mt19937 random{11};
    int cid = 30000000;
    // Time spent in the line's waits and in preparing the simulators, since the start.
    double pacedSeconds = 0.0;
    double simulatorSeconds = 0.0;

    Line() {
        layout.folder = folder.Path() / "demo-line";
        std::ostringstream log;
        demo::MakeDemo(layout, log);
        if (!demo::DemoComplete(layout))
            std::abort();
        afx::SetProfile(std::make_shared<afx::IniProfileSettings>(CString(layout.SettingsFile().c_str())));
        const fs::path home = layout.folder / "bench-home";
        fs::remove_all(home);
        fs::create_directories(home);
        afx::SetStartupFolder(CString(home.c_str()));
        afx::SetUi(ui);
        setenv("VARNOLUX_COM_REGISTRY", (home / "classes.ini").c_str(), 1);
        if (test_support::RunProgram(
                {test_support::TargetFile("regsvr"), test_support::TargetFile("Kortabase")}) != 0 ||
            test_support::RunProgram(
                {test_support::TargetFile("regsvr"), test_support::TargetFile("Tavril")}) != 0)
            std::abort();
        fs::copy_file(layout.Database(), home / "DefectiveVehicles.sqlite");
        image = qvtsim::ReadPgm(layout.SensorImage().string());
        area = qvtsim::ReadPgm(layout.DefectArea().string());
        qvt.SetImage(image);
        plc.Start();
        setenv("VARNOLUX_PLC_PORT", std::to_string(plc.Port()).c_str(), 1);
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = qvt.Port();
        QvtLinkSetConfig(&config);

        doc = std::make_unique<CVarnoluxDoc>();
        document::ReadDocumentFile(*doc, CString(layout.Document().c_str()));
        ui->OnPump([this] { Deliver(); });
        // The program really waits where the line asks it to (half a second after each arming).
        ui->OnSleep([this](unsigned milliseconds) {
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            pacedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            Deliver();
        });
        doc->OnConnectAutoProcess();
        if (!QVTIsConnected())
            std::abort();
    }
    ~Line() { test_support::StopLine(*ui, doc, plc); }
    void Deliver() { messages.Deliver(*doc); }
    bool Notify(bool starting) { return messages.Notify(qvt, *doc, starting); }
    // One vehicle through the line, styles alternating; false when it was not processed.
    bool Scan() {
        const int processed = doc->VehiclesProcessed;
        const auto start = std::chrono::steady_clock::now();
        plc.LoadVehicle({++cid, static_cast<int16_t>(1 + cid % 2), "RD"});
        const auto defects = qvtsim::GenerateDefects(random, 10, area);
        qvt.SetImage(qvtsim::DefectImage(defects, image));
        qvt.SetDefects(defects);
        simulatorSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!Notify(true))
            return false;
        qvt.Disarm();
        return Notify(false) && doc->VehiclesProcessed == processed + 1;
    }
};

// The iteration's time is the program's own work; the counters add the whole scan's pace.
void BM_DemoLineScan(benchmark::State& state) {
    static Line line;
    double whole = 0.0, paced = 0.0, simulator = 0.0;
    for (auto _ : state) {
        const double pacedBefore = line.pacedSeconds, simulatorBefore = line.simulatorSeconds;
        const auto start = std::chrono::steady_clock::now();
        if (!line.Scan()) {
            state.SkipWithError("a scan was not processed");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double scanPaced = line.pacedSeconds - pacedBefore;
        const double scanSimulator = line.simulatorSeconds - simulatorBefore;
        whole += seconds;
        paced += scanPaced;
        simulator += scanSimulator;
        state.SetIterationTime(seconds - scanPaced - scanSimulator);
    }
    const double n = static_cast<double>(state.iterations());
    const double perMinute = 60.0 * n / whole;
    state.counters["scans_per_minute"] = perMinute;
    state.counters["ratio_to_takt"] = perMinute / kTaktBodiesPerMinute;
    state.counters["whole_ms"] = whole / n * 1e3;
    state.counters["paced_ms"] = paced / n * 1e3;
    state.counters["simulator_ms"] = simulator / n * 1e3;
}
BENCHMARK(BM_DemoLineScan)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(10.0);

} // namespace

int main(int argc, char** argv) {
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 3}))
        return 1;
    if (const bench_support::Median* scans = summary.Find("BM_DemoLineScan");
        scans && scans->counters.count("scans_per_minute")) {
        summary.PrintValue("\nthe program's own work per scan (without the line's waits and the simulators)",
                           scans->seconds * 1e3, "ms");
        summary.PrintValue("the line's waits per scan", scans->counters.at("paced_ms"), "ms");
        summary.PrintValue("demo line scans a minute / the takt of one body a minute",
                           scans->counters.at("ratio_to_takt"), "", bench_support::Goal::kAtLeast, 1.0);
    }
    return 0;
}
