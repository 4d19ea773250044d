// A box that a scan step raises on the demo line in operator mode holds nothing: the inspection system
// drops the connection at the status request after the first scan, "Error getting status!" comes up,
// and while it stands the line serves and stores the next vehicles. SIGTERM then ends the program within
// seconds, with every vehicle the PLC served stored or named.
#include "DemoLineRun.h"
#include "LineProcesses.h"

#include "demo/DemoInstallation.h"
#include "support/BuildPaths.h"
#include "support/XInputEvents.h"
#include "support/XdndDrop.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <regex>
#include <set>

namespace {

using namespace line_test;
using namespace std::chrono_literals;

// The CIDs of the Vehicles rows, in the order stored.
std::vector<int> StoredCids(const std::string& database) {
    std::vector<int> cids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The program's commit locks the file for a moment.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT CID FROM Vehicles ORDER BY VehicleID", -1, &s, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                cids.push_back(sqlite3_column_int(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return cids;
}

class ScanStepBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        work = fs::path(test_support::BuildPath()) / "tests" / "e2e" / "scan-step-box";
        ASSERT_NO_FATAL_FAILURE(MakeDemoLine(work, layout, line));
    }
    void TearDown() override {
        for (pid_t* started : {&program, &qvtSim, &plcSim})
            KillStarted(*started);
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
    // The inspection system scans on its own once armed; with dropAt, it drops each connection instead
    // of answering that connection's request number dropAt.
    void StartQvt(int dropAt = 0) {
        const fs::path output = work / ("qvt-sim-" + std::to_string(++qvtStarts) + ".txt");
        std::vector<std::string> args = {test_support::BuildPath("tools/qvt-sim/qvt-sim"),
                                         "--port",
                                         line.qvtPort,
                                         "--demo",
                                         "--start-ms",
                                         "200",
                                         "--scan-ms",
                                         "400",
                                         "--defects",
                                         "4,16"};
        args.insert(args.end(), {"--image-file", layout.SensorImage().string(), "--defect-area",
                                 layout.DefectArea().string()});
        if (dropAt != 0)
            args.insert(args.end(), {"--drop-after", std::to_string(dropAt)});
        qvtSim = Spawn(args, output);
        ASSERT_GT(qvtSim, 0);
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(output).find("listening") != std::string::npos; }, 5s));
    }

    std::vector<int> Served() const { return ServedCids(work / "plc-sim.txt", line.vehicles); }
    std::vector<int> Stored() const { return StoredCids(layout.Database()); }

    // The program's boxes: its windows captioned "Varnolux" other than the waits.
    std::vector<Window> Boxes(Display* x) const {
        std::vector<Window> boxes;
        for (const Window w : test_support::WindowsOfProcess(x, program)) {
            char* name = nullptr;
            const bool box = XFetchName(x, w, &name) != 0 && name && std::string(name) == "Varnolux";
            if (name)
                XFree(name);
            if (const std::string role = test_support::WindowRole(x, w);
                box && role != "scan-wait" && role != "peer-wait")
                boxes.push_back(w);
        }
        return boxes;
    }

    fs::path work;
    demo::DemoLayout layout;
    DemoLineEnvironment line;
    pid_t program = -1, qvtSim = -1, plcSim = -1;
    int qvtStarts = 0;
};

TEST_F(ScanStepBoxTest, TheLineServesAndStoresTheNextVehiclesWhileTheBoxStands) {
    StartPlc();
    // Requests 1 to 3 of a connection arm the inspection system (status, arm, status); the 4th sets the
    // units of the scan's defect list fetch, and the 5th asks for its status.
    StartQvt(5);
    program = Spawn(
        {test_support::BuildPath("src/application/ui/varnolux"), "--process=" + layout.Document().string()},
        work / "varnolux.txt");
    ASSERT_GT(program, 0);
    const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(x);

    ASSERT_TRUE(WaitUntil([&] { return !Served().empty(); }, 240s)) << ReadFile(work / "varnolux.txt");
    const int first = Served().front();
    // A box that comes and stays.
    Window box = 0;
    auto seen = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<Window> up = Boxes(x.get());
            const Window now = up.empty() ? 0 : up.front();
            if (now != box)
                seen = std::chrono::steady_clock::now();
            box = now;
            return box != 0 && std::chrono::steady_clock::now() - seen > 2s;
        },
        60s))
        << "no box came\n"
        << ProgramLog(layout);
    EXPECT_TRUE(WaitUntil([&] { return test_support::WindowRole(x.get(), box) == "notice"; }, 10s))
        << "a box that holds the line";
    // The inspection system started again without the fault, on the same port.
    KillStarted(qvtSim);
    StartQvt();

    // The line reconnects and goes on with the box up, and the box stays until the operator closes it.
    const bool stored = WaitUntil([&] { return Stored().size() >= 2; }, 180s);
    const std::vector<Window> boxesUp = Boxes(x.get());
    EXPECT_TRUE(stored) << "no vehicle stored while the box stood; served " << Served().size();
    // (A scan that completes while the inspection system is away adds "Connection to QVT failed".)
    EXPECT_NE(std::find(boxesUp.begin(), boxesUp.end(), box), boxesUp.end()) << "the box closed";
    // The first vehicle's defects were lost with the connection, after its status request failed.
    const std::string lost =
        "The defects of vehicle CID " + std::to_string(first) + " could not be read from QVT";
    EXPECT_NE(ProgramLog(layout).find(lost), std::string::npos) << ProgramLog(layout);
    for (const int cid : Stored())
        EXPECT_NE(cid, first);

    const auto signalled = std::chrono::steady_clock::now();
    kill(program, SIGTERM);
    const Finished run = WaitForExit(program, work / "varnolux.txt", 120s);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    EXPECT_NE(run.status, -2) << "SIGTERM did not end the program";
    // Seconds on an idle machine; the bound leaves room for a loaded one under the sanitizers (17 s seen at
    // load 46), far below the wait for a box that held the program (killed at 120 s).
    EXPECT_LT(took, 60s) << "SIGTERM took " << took.count() << " ms to end the program";

    // Every served vehicle is stored once, or named: on the line, or as lost at the program's end.
    const std::vector<int> storedCids = Stored();
    std::multiset<int> accounted(storedCids.begin(), storedCids.end());
    for (const int cid : ReportedLostCids(ProgramLog(layout)))
        accounted.insert(cid);
    const std::regex atTheEnd("Vehicle CID (\\d+) is lost: the program ends");
    std::set<int> namedAtTheEnd;
    for (const std::string& text : {ProgramLog(layout), run.output})
        for (std::sregex_iterator m(text.begin(), text.end(), atTheEnd), end; m != end; ++m)
            namedAtTheEnd.insert(std::stoi((*m)[1].str()));
    accounted.insert(namedAtTheEnd.begin(), namedAtTheEnd.end());
    const std::vector<int> served = Served();
    const std::multiset<int> servedSet(served.begin(), served.end());
    std::vector<int> unaccounted, unserved;
    std::set_difference(servedSet.begin(), servedSet.end(), accounted.begin(), accounted.end(),
                        std::back_inserter(unaccounted));
    std::set_difference(accounted.begin(), accounted.end(), servedSet.begin(), servedSet.end(),
                        std::back_inserter(unserved));
    // A PLC read that the end cut short is named without its CID, which the program never got.
    EXPECT_EQ(unaccounted.size(), Count(ProgramLog(layout), "program ended during the PLC read at"))
        << run.output;
    EXPECT_TRUE(unserved.empty()) << "stored or named more often than served: " << unserved.size();
}

} // namespace
