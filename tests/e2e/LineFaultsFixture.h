// The demo line as the fault tests run it: the simulators and the operator program started on a demo
// installation of the test's own, and the count of the vehicles the PLC served against those stored in
// the SQLite file and those the program named.
#pragma once

#include "DemoLineEnvironment.h"
#include "DemoLineRun.h"
#include "LineProcesses.h"

#include "demo/DemoInstallation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/BuildPaths.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace line_test {

using namespace std::chrono_literals;

inline const std::string kProgram = test_support::BuildPath("src/application/ui/varnolux");

// How long a wait for the inspection system lasts before the program shows its window (and says so on
// standard error): QtUiServices::kPeerWaitShownAfterMs.
constexpr auto kWaitWindowAfter = 1500ms;

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct StoredVehicle {
    int cid;
    int defectsCounted; // the vehicle's own counts
    int defectRows;
};

class LineFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        work = fs::path(test_support::BuildPath()) / "tests" / "e2e" / "line-faults" / name;
        ASSERT_NO_FATAL_FAILURE(MakeDemoLine(work, layout, line));
    }
    void TearDown() override {
        for (pid_t& started : others)
            KillStarted(started);
        for (pid_t* started : {&program, &qvtSim, &plcSim})
            KillStarted(*started);
    }

    // The inspection system scans on its own once armed: start after startMs, scan for scanMs.
    void StartQvt(int startMs, int scanMs) {
        const fs::path output = work / ("qvt-sim-" + std::to_string(++qvtStarts) + ".txt");
        qvtSim =
            Spawn({test_support::BuildPath("tools/qvt-sim/qvt-sim"), "--port", line.qvtPort, "--demo",
                   "--image-file", layout.SensorImage().string(), "--defect-area",
                   layout.DefectArea().string(), "--defects", "4,16", "--start-ms", std::to_string(startMs),
                   "--scan-ms", std::to_string(scanMs), "--seed", std::to_string(qvtStarts)},
                  output);
        ASSERT_GT(qvtSim, 0);
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(output).find("listening") != std::string::npos; }, 5s));
    }
    void StartPlc() {
        std::vector<std::string> args = {test_support::BuildPath("tools/plc-sim/plc-sim"), "--port",
                                         line.plcPort};
        for (const std::string& vehicle : line.vehicles)
            args.insert(args.end(), {"--vehicle", vehicle});
        plcSim = Spawn(args, work / "plc-sim.txt");
        ASSERT_GT(plcSim, 0);
        ASSERT_TRUE(WaitUntil(
            [&] { return ReadFile(work / "plc-sim.txt").find("listening") != std::string::npos; }, 5s));
    }
    // The program on the demo document.
    void StartProgram(std::vector<std::string> options) {
        std::vector<std::string> args = {kProgram, "--process=" + layout.Document().string()};
        args.insert(args.end(), options.begin(), options.end());
        program = Spawn(args, work / "varnolux.txt");
        ASSERT_GT(program, 0);
    }
    // Its end, within a time limit well beyond the runs here (sanitizer builds on a loaded machine included):
    // a run that does not end by then is killed and reported with status -2.
    Finished WaitForProgram() {
        const Finished run = WaitForExit(program, work / "varnolux.txt", 300s);
        outputs += run.output;
        return run;
    }

    // The CIDs the PLC handed out, in order (each answered read of the vehicle's words serves the next).
    std::vector<int> Served() const { return Served(work / "plc-sim.txt", line.vehicles); }
    static std::vector<int> Served(const fs::path& plcOutput, const std::vector<std::string>& vehicles) {
        return ServedCids(plcOutput, vehicles);
    }
    std::vector<StoredVehicle> Stored() const {
        std::vector<StoredVehicle> out;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(layout.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // The program's commit locks the file for a moment; a reader waits for it, as the shell's
        // .timeout makes it wait.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT CID, NumRepairableDefects + NumNonRepairableDefects, "
                                     "(SELECT COUNT(*) FROM Defects d WHERE d.VehicleID = v.VehicleID) "
                                     "FROM Vehicles v ORDER BY VehicleID",
                                     -1, &s, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2)});
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }
    std::string Log() const { return ProgramLog(layout); }
    // The CIDs the log reports as not stored.
    std::vector<int> ReportedLost() const { return ReportedLostCids(Log()); }
    // Every vehicle the PLC served is stored once with all its defects, or reported lost once.
    // Stops the inspection system until the program is seen waiting for its answer (it asks for the status,
    // the defects and the arming of every vehicle); false when it never was.
    bool StopQvtUntilTheProgramWaits() {
        // A wait of its own: the program may have waited before, and said so, while the line ran.
        const auto waits = [&] {
            return Count(ReadFile(work / "varnolux.txt"), "Waiting for QVT to answer");
        };
        for (int attempt = 0; attempt < 200; ++attempt) {
            const size_t before = waits();
            kill(qvtSim, SIGSTOP);
            if (WaitUntil([&] { return waits() > before; }, kWaitWindowAfter + 400ms))
                return true;
            kill(qvtSim, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + attempt % 7 * 13));
        }
        return false;
    }

    // The CIDs named as lost when the program ended, on standard error and in the log, each once.
    std::set<int> NamedAtTheEnd() const {
        std::set<int> cids;
        const std::regex lost("Vehicle CID (\\d+) is lost: the program ends");
        for (const std::string& text : {outputs, Log()})
            for (std::sregex_iterator m(text.begin(), text.end(), lost), end; m != end; ++m)
                cids.insert(std::stoi((*m)[1].str()));
        return cids;
    }

    // A program that ended with no vehicle stored: status 1, and every vehicle the PLC served named lost
    // once, on standard error and in the log.
    void ExpectEveryServedVehicleNamedLostOnce(const Finished& run) const {
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Stored().empty());
        const std::vector<int> served = Served();
        EXPECT_EQ(NamedAtTheEnd(), std::set<int>(served.begin(), served.end())) << run.output;
        for (const int cid : served)
            EXPECT_EQ(Count(run.output, "Vehicle CID " + std::to_string(cid) + " is lost"), 1u) << run.output;
        ExpectEveryServedVehicleAccountedFor();
    }

    // Every served vehicle is stored once with all its defects, or named: in the log, at the program's
    // end, or as the vehicle of a PLC read during which the program ended (whose CID it never got).
    void ExpectEveryServedVehicleAccountedFor(std::vector<int> served = {}) const {
        if (served.empty())
            served = Served();
        const std::vector<StoredVehicle> stored = Stored();
        const std::vector<int> lost = ReportedLost();
        const std::set<int> atTheEnd = NamedAtTheEnd();
        std::multiset<int> accounted(lost.begin(), lost.end());
        accounted.insert(atTheEnd.begin(), atTheEnd.end());
        for (const StoredVehicle& v : stored) {
            accounted.insert(v.cid);
            EXPECT_EQ(v.defectRows, v.defectsCounted) << "vehicle " << v.cid;
        }
        const std::multiset<int> servedSet(served.begin(), served.end());
        std::vector<int> unaccounted, unserved;
        std::set_difference(servedSet.begin(), servedSet.end(), accounted.begin(), accounted.end(),
                            std::back_inserter(unaccounted));
        std::set_difference(accounted.begin(), accounted.end(), servedSet.begin(), servedSet.end(),
                            std::back_inserter(unserved));
        const size_t unknownReads = Count(Log(), "program ended during the PLC read at");
        EXPECT_EQ(unaccounted.size(), unknownReads)
            << "served " << served.size() << ", stored " << stored.size() << ", reported lost " << lost.size()
            << ", named at the end " << atTheEnd.size() << ", reads the program ended in " << unknownReads;
        EXPECT_TRUE(unserved.empty()) << "stored or named more often than served: " << unserved.size();
    }

    fs::path work;
    demo::DemoLayout layout;
    DemoLineEnvironment line;
    pid_t program = -1, qvtSim = -1, plcSim = -1;
    int qvtStarts = 0;
    std::string outputs;       // of every program run waited for
    std::vector<pid_t> others; // further programs a test started
};

} // namespace line_test
