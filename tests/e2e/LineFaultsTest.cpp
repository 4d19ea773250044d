// Faults of the line's peers made for real while the operator program runs the demo line unattended
// (--process with --scans) on a virtual display: the inspection system killed or stopped, the PLC not
// there, a fast takt, a signal to end the run, the log's disk full, a report page that cannot be written.
// Each test counts the vehicles the PLC served against the vehicles stored in the SQLite file (each once,
// each with all its defects) and the vehicles the log reports lost.
#include "DemoLineEnvironment.h"
#include "DemoLineRun.h"
#include "LineProcesses.h"

#include "demo/DemoInstallation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/BuildPaths.h"
#include "support/XInputEvents.h"
#include "support/XdndDrop.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <sched.h>
#include <sys/mount.h>

namespace {

using namespace line_test;
using namespace std::chrono_literals;

const std::string kProgram = test_support::BuildPath("src/application/ui/varnolux");

// How long a wait for the inspection system lasts before the program shows its window (and says so on
// standard error): QtUiServices::kPeerWaitShownAfterMs.
constexpr auto kWaitWindowAfter = 1500ms;

bool Contains(const std::string& text, const std::string& part) {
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

// A body every 150 ms: the run ends after the scan of its last vehicle, however quickly the next scans
// follow.
TEST_F(LineFaultsTest, AFastTaktEndsAfterTheScanOfTheLastVehicle) {
    StartPlc();
    StartQvt(50, 100);
    StartProgram({"--scans=12"});
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Vehicles processed: 12"), std::string::npos) << run.output;
    EXPECT_EQ(Stored().size(), 12u);
    EXPECT_EQ(Served().size(), 12u);
    ExpectEveryServedVehicleAccountedFor();
}

// SIGTERM while scans follow each other: the run ends after the scan under way, with all stored.
TEST_F(LineFaultsTest, SigtermEndsTheRunAfterTheScanUnderWay) {
    StartPlc();
    StartQvt(50, 100);
    StartProgram({"--scans=400"});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 5; }, 240s)) << ReadFile(work / "varnolux.txt");
    kill(program, SIGTERM);
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the run was ended by a signal"), std::string::npos) << run.output;
    EXPECT_GE(Stored().size(), 5u);
    EXPECT_LT(Stored().size(), 400u);
    EXPECT_TRUE(ReportedLost().empty()) << Log();
    ExpectEveryServedVehicleAccountedFor();
}

// No PLC on its port: the run ends with the reason instead of ignoring scan after scan.
TEST_F(LineFaultsTest, AnUnreachablePlcEndsTheRunWithTheReason) {
    StartQvt(200, 300);
    StartProgram({"--scans=5"});
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the line stopped after 0 of 5 vehicles: the PLC cannot be reached (Could not "
                              "communicate with PLC)"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(Stored().empty());
}

// The log's lines as the log file holds them, oldest first: each text up to its "<BR>\n", after the head.
// Text after the last whole line shows as a line of its own, marked.
std::vector<std::string> LogFileLines(std::string text) {
    const std::string headEnd = "ALIGN=RIGHT></a></H1>";
    if (text.find(headEnd) != std::string::npos)
        text.erase(0, text.find(headEnd) + headEnd.size());
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("<BR>\n", at)) != std::string::npos; at = end + 5)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size())
        lines.push_back("part of a line: " + text.substr(at));
    return lines;
}

// The lines the log view page shows, oldest first and without their numbers: the page lists them newest
// first, each after a "<BR>" but the document's first, blank line.
std::vector<std::string> LogPageLines(const std::string& page) {
    const std::string headEnd = "ALIGN=LEFT></a></h0>\n<BR>\n";
    if (page.find(headEnd) == std::string::npos)
        return {"no page head"};
    std::string body = page.substr(page.find(headEnd) + headEnd.size());
    // The blank line comes last, numbered unless it was the run's first line.
    if (body.empty() || body.back() != ' ')
        return {"no blank first line"};
    body.pop_back();
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, ") ") == 0) {
        size_t digits = body.size() - 2;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(body[digits - 1])))
            --digits;
        if (digits < body.size() - 2)
            body.erase(digits);
    }
    std::vector<std::string> lines = {" "};
    const std::regex number(R"(^\d+\) )");
    for (size_t end = body.size(), start; end > 0; end = start) {
        start = body.rfind("<BR>", end - 1);
        if (start == std::string::npos)
            return {"text before the first <BR>"};
        lines.push_back(std::regex_replace(body.substr(start + 4, end - start - 4), number, ""));
    }
    return lines;
}

// Makes the mounts of this test process its own, once: a mount made afterwards is seen by the test and
// the programs it starts, and by no other process. Empty when that could be done, else why not.
std::string PrivateMounts() {
    static const std::string why = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making / private: ") + std::strerror(errno);
        return {};
    }();
    return why;
}

// The disk of the log file full while the operator's line runs (a tmpfs of the test's own filled to the
// last byte): no window waits for the operator, the line goes on, the log file never holds part of a line,
// and once there is room again it holds every line of the log, whole and in order.
TEST_F(LineFaultsTest, AFullLogDiskStopsNoVehicleAndTheLogFileCatchesUpWhole) {
    const fs::path logs = layout.StartupFolder() / "VarnoluxLogs";
    const fs::path fullDisk = work / "full-disk";
    // Only the logs of this run: the demo's making left its own.
    fs::remove_all(logs);
    fs::create_directories(logs);
    fs::create_directories(fullDisk);
    // Mounted in the test's own mount namespace: a test killed on the way leaves nothing mounted.
    if (const std::string why = PrivateMounts(); !why.empty())
        GTEST_SKIP() << "NOT TESTED: a full log disk needs a private mount namespace, which this process may "
                        "not make ("
                     << why << ")";
    if (::mount("tmpfs", fullDisk.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "NOT TESTED: a full log disk needs a tmpfs, which this process may not mount ("
                     << std::strerror(errno) << ")";
    struct Mounts {
        std::vector<fs::path> at;
        ~Mounts() {
            for (auto it = at.rbegin(); it != at.rend(); ++it)
                ::umount2(it->c_str(), MNT_DETACH);
        }
    } mounts{{fullDisk}};
    StartPlc();
    StartQvt(100, 300);
    StartProgram({});
    ASSERT_TRUE(WaitUntil([&] { return Stored().size() >= 2; }, 240s)) << ReadFile(work / "varnolux.txt");
    fs::path logFile, logPage;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".part")
            continue; // a page being written
        ++files;
        (name.rfind("VarnoluxLog", 0) == 0 ? logFile : logPage) = entry.path();
    }
    ASSERT_EQ(files, 2);
    ASSERT_FALSE(logFile.empty() || logPage.empty());
    // The log file alone meets the full disk, in whatever step logs the line that does not fit: a file on
    // the tmpfs, with what the log file holds, is mounted over it while the program stands still, and the
    // page stays in its writable folder (it is written beside itself and renamed into place).
    const fs::path fileOnFullDisk = fullDisk / "log-file.htm";
    ASSERT_EQ(::kill(program, SIGSTOP), 0);
    fs::copy_file(logFile, fileOnFullDisk);
    const int bound = ::mount(fileOnFullDisk.c_str(), logFile.c_str(), nullptr, MS_BIND, nullptr);
    const int boundError = errno;
    ::kill(program, SIGCONT);
    ASSERT_EQ(bound, 0) << std::strerror(boundError);
    mounts.at.push_back(logFile);

    const fs::path filler = fullDisk / "filler";
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), block.size())) {
        }
    }
    {
        // The last bytes too.
        std::ofstream fill(filler, std::ios::binary | std::ios::app);
        while (fill.put('x') && fill.flush()) {
        }
    }
    // Ten vehicles while the disk is full: more lines than the slack of the log file's last block takes,
    // so that the log file misses a stored vehicle's lines.
    const size_t storedWhenFull = Stored().size();
    ASSERT_TRUE(WaitUntil([&] { return Stored().size() >= storedWhenFull + 10; }, 120s))
        << "the line stopped while the log could not be written";
    const std::vector<StoredVehicle> stored = Stored();
    const std::string whileFull = ReadFile(logFile);
    ASSERT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const StoredVehicle& v) {
        return !Contains(whileFull, "CID: " + std::to_string(v.cid) + "    Style");
    })) << "the full disk never kept a line from the log file";
    // Read while the program may be in the middle of a write: a cut line that stays is a fault.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string text = ReadFile(logFile);
            return text.size() >= 5 && text.compare(text.size() - 5, 5, "<BR>\n") == 0;
        },
        2s))
        << "a line cut off";

    fs::remove(filler);
    const size_t storedWithRoom = Stored().size();
    EXPECT_TRUE(WaitUntil([&] { return Stored().size() >= storedWithRoom + 2; }, 60s));
    kill(program, SIGTERM);
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 0) << run.output;

    const std::string log = ReadFile(logFile);
    const std::vector<std::string> fileLines = LogFileLines(log);
    EXPECT_EQ(fileLines, LogPageLines(ReadFile(logPage)));
    auto has = [&](const std::string& part) {
        return std::any_of(fileLines.begin(), fileLines.end(),
                           [&](const std::string& text) { return Contains(text, part); });
    };
    EXPECT_TRUE(has("cannot be written: No space left on device.")) << "the fault reached the log file";
    EXPECT_TRUE(has("can be written again: the "));
    ExpectEveryServedVehicleAccountedFor();
}

// An unattended run names only the shift report pages it wrote, and says which it could not write.
TEST_F(LineFaultsTest, AnUnattendedRunNamesOnlyTheReportPagesItWrote) {
    // A folder that holds a file where the shift 1 page goes: the page cannot take its place.
    fs::create_directories(layout.StartupFolder() / "report2.htm" / "in the way");
    StartPlc();
    StartQvt(100, 300);
    StartProgram({"--scans=2"});
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* written : {"Log: ", "Log page: ", "Shift report: "})
        EXPECT_TRUE(Contains(run.output, written)) << run.output;
    for (const char* page : {"report1.htm", "report3.htm"})
        EXPECT_TRUE(
            std::regex_search(run.output, std::regex(std::string("\nShift report: [^\n]*/") + page + "\n")))
            << run.output;
    EXPECT_FALSE(std::regex_search(run.output, std::regex("\nShift report: [^\n]*/report2.htm\n")))
        << run.output;
    EXPECT_TRUE(std::regex_search(
        run.output, std::regex("varnolux: Shift report [^\n]*/report2.htm could not be written in full")))
        << run.output;
    ExpectEveryServedVehicleAccountedFor();
}

// The inspection system killed while a body is scanned: the log names the lost connection and the
// vehicle it cost, and the unattended run ends with its reason.
TEST_F(LineFaultsTest, AKilledInspectionSystemCostsOneVehicleThatIsReported) {
    StartPlc();
    StartQvt(300, 1500);
    StartProgram({"--scans=20"});
    // Right after the PLC served the third vehicle its scan runs for 1.5 s.
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 3; }, 240s)) << ReadFile(work / "varnolux.txt");
    kill(qvtSim, SIGKILL);
    waitpid(qvtSim, nullptr, 0);
    qvtSim = -1;
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(
        std::regex_search(run.output, std::regex("the line stopped after 2 of 20 vehicles: the connection "
                                                 "to the inspection system is closed")))
        << run.output;
    const std::string log = Log();
    EXPECT_NE(log.find("The connection to QVT was lost"), std::string::npos) << log;
    EXPECT_EQ(ReportedLost(), std::vector<int>{Served().back()}) << log;
    EXPECT_EQ(Stored().size(), 2u);
    ExpectEveryServedVehicleAccountedFor();
}

// Killed and started again: the line that the operator connected reconnects on its own and goes on.
TEST_F(LineFaultsTest, TheLineReconnectsWhenTheInspectionSystemIsBack) {
    StartPlc();
    StartQvt(300, 1500);
    StartProgram({});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 2; }, 240s)) << ReadFile(work / "varnolux.txt");
    kill(qvtSim, SIGKILL);
    waitpid(qvtSim, nullptr, 0);
    std::this_thread::sleep_for(1500ms);
    StartQvt(300, 600);
    const size_t before = Served().size();
    EXPECT_TRUE(WaitUntil([&] { return Stored().size() >= before + 2; }, 240s)) << Log();
    kill(program, SIGTERM);
    const Finished run = WaitForProgram();
    // The vehicle in its scan when the connection was lost is named: the run fails.
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string log = Log();
    EXPECT_EQ(Count(log, "The connection to QVT was lost"), 1u) << log;
    EXPECT_GE(Count(log, "QVT connection is now active"), 2u) << log;
    EXPECT_EQ(ReportedLost().size(), 1u) << log;
    ExpectEveryServedVehicleAccountedFor();
}

// Stopped (SIGSTOP) while it answers a command: the wait is shown with what it waits for, and once the
// inspection system goes on, so does the line, without losing a vehicle.
TEST_F(LineFaultsTest, AStoppedInspectionSystemIsWaitedForVisiblyAndCostsNothing) {
    StartPlc();
    StartQvt(100, 300);
    StartProgram({"--scans=6"});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 2; }, 240s)) << ReadFile(work / "varnolux.txt");
    // Stopped until the program is seen waiting for an answer (it asks for the status, the defects and
    // the arming of every vehicle).
    ASSERT_TRUE(StopQvtUntilTheProgramWaits()) << ReadFile(work / "varnolux.txt");
    std::this_thread::sleep_for(1500ms);
    kill(qvtSim, SIGCONT);
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Vehicles processed: 6"), std::string::npos) << run.output;
    EXPECT_EQ(Stored().size(), 6u);
    ExpectEveryServedVehicleAccountedFor();
}

// Killed (SIGKILL) after the PLC served a vehicle and before its scan ended: nothing of it reaches the
// spool or the database, and the next run names it.
TEST_F(LineFaultsTest, AVehicleKilledWithTheProgramAfterThePlcReadIsNamedAfterTheRestart) {
    StartPlc();
    StartQvt(300, 1500);
    StartProgram({"--scans=20"});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 3; }, 240s)) << ReadFile(work / "varnolux.txt");
    // The third vehicle's scan never ends while the inspection system is stopped.
    kill(qvtSim, SIGSTOP);
    std::this_thread::sleep_for(1s);
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    program = -1;
    const std::vector<int> servedBefore = Served();
    ASSERT_EQ(servedBefore.size(), 3u);
    ASSERT_EQ(Stored().size(), 2u);
    EXPECT_TRUE(ReportedLost().empty()) << Log();
    kill(qvtSim, SIGCONT);

    StartProgram({"--scans=2"});
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(ReportedLost(), std::vector<int>{servedBefore.back()}) << Log();
    EXPECT_EQ(Stored().size(), 4u);
    ExpectEveryServedVehicleAccountedFor();
    // Named once: the marks are gone.
    for (const auto& entry : fs::directory_iterator(layout.Database().replace_extension(".spool")))
        EXPECT_NE(entry.path().filename().string().rfind("in-flight", 0), 0u) << entry.path();
}

// Clicks about the middle of the main window and Esc presses just as the program starts to wait for a
// stopped inspection system: the wait window comes up under them, and they are no Disconnect. The line
// goes on when the inspection system does, and loses nothing.
TEST_F(LineFaultsTest, InputAsTheInspectionSystemStopsDoesNotEndTheLine) {
    StartPlc();
    StartQvt(100, 300);
    StartProgram({"--scans=30"});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 2; }, 240s)) << ReadFile(work / "varnolux.txt");
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(x, nullptr);
    Window frame = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (frame = test_support::FindDropWindowOfProcess(x.get(), program)) != 0; }, 30s));
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(test_support::RootGeometry(x.get(), frame, left, top, width, height));
    const int middleX = left + width / 2;
    const int middleY = top + height / 2;

    // The input comes from a little before the window of a wait can first come up (the program waits
    // from the inspection system's stop at the earliest) to a quarter of a second after, and each stall
    // starts with no wait under way.
    std::vector<std::pair<int, int>> points;
    for (int dy = -80; dy <= 80; dy += 10)
        for (int dx = -150; dx <= 150; dx += 20)
            points.emplace_back(middleX + dx, middleY + dy);
    int status = 0;
    bool ended = false;
    for (int stall = 0; stall < 15 && !ended; ++stall) {
        kill(qvtSim, SIGSTOP);
        const auto stopped = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kWaitWindowAfter - 150ms);
        const auto burstEnd = stopped + kWaitWindowAfter + 250ms;
        for (size_t at = 0; std::chrono::steady_clock::now() < burstEnd; ++at) {
            test_support::ClickAt(x.get(), points[at % points.size()].first,
                                  points[at % points.size()].second);
            if (at % 40 == 0)
                test_support::PressKey(x.get(), XK_Escape, frame);
        }
        std::this_thread::sleep_for(500ms);
        kill(qvtSim, SIGCONT);
        std::this_thread::sleep_for(1s);
        ended = waitpid(program, &status, WNOHANG) == program;
    }
    Finished run;
    if (ended) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = ReadFile(work / "varnolux.txt");
        program = -1;
    } else {
        run = WaitForProgram();
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Vehicles processed: 30"), std::string::npos) << run.output;
    EXPECT_EQ(Stored().size(), 30u);
    ExpectEveryServedVehicleAccountedFor();
}

// The operator presses Disconnect in the wait window while the inspection system is stopped in the
// middle of a vehicle: the run ends with the reason, counting every vehicle processed by the time it
// stopped, and each vehicle the PLC served is stored or named.
TEST_F(LineFaultsTest, DisconnectInAWaitEndsTheRunWithEveryVehicleStoredOrNamed) {
    StartPlc();
    StartQvt(100, 300);
    StartProgram({"--scans=30"});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 3; }, 240s)) << ReadFile(work / "varnolux.txt");
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(x, nullptr);
    Window frame = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (frame = test_support::FindDropWindowOfProcess(x.get(), program)) != 0; }, 30s));
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(test_support::RootGeometry(x.get(), frame, left, top, width, height));

    ASSERT_TRUE(StopQvtUntilTheProgramWaits()) << ReadFile(work / "varnolux.txt");
    // Past the moment in which the window takes no input, the operator finds Disconnect in the middle,
    // clicking again until the line stops: on a loaded machine the window may come up late.
    std::this_thread::sleep_for(1s);
    const auto stopped = [&] { return Contains(ReadFile(work / "varnolux.txt"), "the line stopped"); };
    for (const auto giveUp = std::chrono::steady_clock::now() + 30s;
         !stopped() && std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(200ms))
        for (int dy = -80; dy <= 80 && !stopped(); dy += 8)
            for (int dx = -150; dx <= 150; dx += 16)
                test_support::ClickAt(x.get(), left + width / 2 + dx, top + height / 2 + dy);
    kill(qvtSim, SIGCONT);
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 1) << run.output;
    const size_t stored = Stored().size();
    EXPECT_TRUE(
        Contains(run.output, "the line stopped after " + std::to_string(stored) +
                                 " of 30 vehicles: the connection to the inspection system is closed"))
        << run.output;
    ExpectEveryServedVehicleAccountedFor();
}

} // namespace

namespace {

// Bind-mounts the folder over itself read-only, as an ext4 error remount leaves it; empty or why not.
std::string MakeReadOnly(const fs::path& folder) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("a bind mount: ") + std::strerror(errno);
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        const std::string why = std::string("a read-only remount: ") + std::strerror(errno);
        ::umount2(folder.c_str(), MNT_DETACH);
        return why;
    }
    return {};
}

// The vehicle files of a folder.
size_t VehicleFiles(const fs::path& folder) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        n += entry.path().extension() == ".vehicle";
    return n;
}

// The spool folders under a state folder (one for each database).
std::vector<fs::path> SecondSpools(const fs::path& stateHome) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(stateHome / "varnolux" / "spool", ec))
        out.push_back(entry.path());
    return out;
}

// A transaction held on the database for as long as it lives: every store of the program fails. A write
// transaction fails the program's opening of the file too (a box in operator mode); an outside reader's
// read transaction only its commits.
class HeldDatabase {
public:
    explicit HeldDatabase(const fs::path& database, bool reader = false) {
        EXPECT_EQ(sqlite3_open(database.c_str(), &db_), SQLITE_OK);
        sqlite3_busy_timeout(db_, 10000);
        EXPECT_EQ(sqlite3_exec(db_, reader ? "BEGIN; SELECT COUNT(*) FROM Vehicles;" : "BEGIN EXCLUSIVE;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db_);
    }
    ~HeldDatabase() { Release(); }
    void Release() {
        if (db_) {
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }

private:
    sqlite3* db_ = nullptr;
};

// The start-up folder turns read-only (a bind mount remounted read-only) while an unattended run goes
// on: the vehicles that the database cannot take go to the spool in the state folder, the run ends
// saying so with exit status 1, and the next start stores them.
TEST_F(LineFaultsTest, AStartupFolderTurnedReadOnlyKeepsTheVehiclesInTheStateFolder) {
    if (const std::string why = PrivateMounts(); !why.empty())
        GTEST_SKIP() << "NOT TESTED: a read-only start-up folder needs a private mount namespace, which this "
                        "process may not make ("
                     << why << "); the test of a spool folder that cannot be made covers the rest";
    const fs::path state = work / "state";
    StartPlc();
    StartQvt(100, 300);
    StartProgram({"--scans=10"});
    ASSERT_TRUE(WaitUntil([&] { return Stored().size() >= 3; }, 240s)) << ReadFile(work / "varnolux.txt");
    ASSERT_EQ(MakeReadOnly(layout.StartupFolder()), "");
    const Finished run = WaitForProgram();
    ASSERT_EQ(::umount2(layout.StartupFolder().c_str(), MNT_DETACH), 0) << std::strerror(errno);
    EXPECT_EQ(run.status, 1) << run.output;
    const std::vector<fs::path> spools = SecondSpools(state);
    ASSERT_EQ(spools.size(), 1u);
    EXPECT_GE(VehicleFiles(spools.front()), 1u);
    EXPECT_TRUE(std::regex_search(
        run.output,
        std::regex("\\d+ vehicles? waits? to be stored in the database: .*" + spools.front().string())))
        << run.output;

    StartProgram({"--scans=1"});
    const Finished next = WaitForProgram();
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(VehicleFiles(spools.front()), 0u);
    EXPECT_TRUE(NamedAtTheEnd().empty()) << outputs;
    ExpectEveryServedVehicleAccountedFor();
}

// Without any privilege: a file where the spool folder beside the database should be, and the database
// held by another process. The vehicles go to the spool in the state folder and are stored at the next
// start; when that cannot be made either, the run's end names each vehicle it loses.
TEST_F(LineFaultsTest, VehiclesTheSpoolCannotTakeAreKeptInTheStateFolderOrNamed) {
    const fs::path spool = fs::path(layout.Database()).replace_extension(".spool");
    fs::remove_all(spool);
    std::ofstream(spool) << "not a folder\n";
    for (const bool stateWritable : {true, false}) {
        SCOPED_TRACE(stateWritable ? "the state folder can be written" : "nor the state folder");
        const fs::path state = work / (stateWritable ? "state" : "state-file");
        if (!stateWritable)
            std::ofstream(state) << "not a folder\n";
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (plcSim < 0)
            StartPlc();
        if (qvtSim < 0)
            StartQvt(100, 300);
        HeldDatabase held(layout.Database());
        StartProgram({"--scans=3"});
        const Finished run = WaitForProgram();
        held.Release();
        EXPECT_EQ(run.status, 1) << run.output;
        if (stateWritable) {
            const std::vector<fs::path> spools = SecondSpools(state);
            ASSERT_EQ(spools.size(), 1u);
            EXPECT_EQ(VehicleFiles(spools.front()), 3u);
            EXPECT_TRUE(Contains(run.output, "3 vehicles wait to be stored in the database: Kept in " +
                                                 spools.front().string()))
                << run.output;
            EXPECT_TRUE(NamedAtTheEnd().empty()) << run.output;
            StartProgram({"--scans=1"});
            const Finished next = WaitForProgram();
            EXPECT_EQ(next.status, 0) << next.output;
            EXPECT_EQ(VehicleFiles(spools.front()), 0u);
        } else {
            EXPECT_TRUE(Contains(run.output, "3 only in memory, lost if the program ends")) << run.output;
            EXPECT_EQ(NamedAtTheEnd().size(), 3u) << run.output;
        }
        ExpectEveryServedVehicleAccountedFor();
    }
}

// The operator's side of the program over X11: menu items chosen with a click on the menu bar and the
// menu's keys, windows closed as a window manager closes them, and boxes answered with a key of their
// buttons.
class OperatorAtTheWindow {
public:
    explicit OperatorAtTheWindow(pid_t program)
        : x_(XOpenDisplay(nullptr), XCloseDisplay), program_(program) {
        // The pointer in the screen's top-left corner, where no menu opens under it and nothing shows a
        // tooltip: a menu opened from the keyboard then has no item chosen until the first Tab.
        if (Display* x = x_.get()) {
            XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 0, 0);
            XSync(x, False);
        }
    }
    bool Ready() const { return x_ != nullptr; }
    // What did not come as an operator would have seen it, for a failure's message.
    const std::string& Missed() const { return missed_; }
    void Miss(const std::string& what) { missed_ += what + "\n"; }

    // The window of the question that File > Exit brings up; 0 when none came.
    Window ChooseExit() { return Choose(0, {XK_x}); }
    // The question that File > Close brings up; 0 when none came.
    Window ChooseClose() { return Choose(0, {XK_c}); }
    // Tools > Read DAT File: its dialog; 0 when none came.
    Window ChooseReadDat() { return Choose(2, {XK_a}); }
    // Tools > Read PC Data File (no key of its own: the menu opens on its first item, Setup And Test, and
    // Read PC Data File is the second below it). A menu takes Tab as Down; a view takes no Tab of its own,
    // where an arrow key moves the bitmap view's defects and so withdraws the certification.
    Window ChooseReadPc() { return Choose(2, {XK_Tab, XK_Tab, XK_Return}); }
    // Tools > Setup And Test: what comes up.
    Window ChooseSetupAndTest() { return Choose(2, {XK_s}); }
    // Tools > Read BMP File, for the active view: its file dialog; 0 when none came.
    Window ChooseReadBmp() { return Choose(2, {XK_r}); }

    // Window > the document's child window of that number (1 its CAD view, 2 its bitmap view, 3 its mask
    // view): the active one, its view with the keyboard. Done once the menu is gone, which is when the
    // program has taken the choice; false when it never was.
    bool ActivateWindow(KeySym number) {
        const auto menuGone = [&] { return !MenuUp(); };
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (OpenMenuAndPress(3, {number}) && WaitUntil(menuGone, 20s))
                return true;
            Miss("the Window menu did not take the window's number");
            if (MenuUp())
                test_support::PressKey(x_.get(), XK_Escape, MainWindow());
            WaitUntil(menuGone, 5s);
        }
        return false;
    }
    // A key pressed in the main window, for the view that has the keyboard.
    void PressInTheView(KeySym key, unsigned int modifiers = 0) {
        test_support::PressKey(x_.get(), key, MainWindow(), modifiers);
    }
    // The active view's own menu (the Menu key in the view: it opens with no item chosen, the first Tab
    // chooses the first item that can be chosen) and keys in it; the window that comes up, 0 when none.
    // Tab, not Down: a key that reaches the view instead (its menu gone under load) changes nothing there.
    Window ChooseInTheViewMenu(const std::vector<KeySym>& keys) {
        Window question = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // What an earlier attempt chose may have come up late.
            if ((question = Question()) != 0)
                return question;
            if (!PressInTheViewMenu(keys))
                continue;
            if (WaitUntil([&] { return (question = Question()) != 0; }, 30s))
                return question;
            Miss("nothing came up from the view's menu");
        }
        return Question();
    }
    // Opens the active view's own menu (a menu left up closed first) and presses the keys in it; false
    // when it did not open.
    bool PressInTheViewMenu(const std::vector<KeySym>& keys) {
        if (MenuUp())
            PressInTheView(XK_Escape);
        PressInTheView(XK_Menu);
        if (!WaitUntil([&] { return MenuUp(); }, 10s)) {
            Miss("the view's menu did not open");
            return false;
        }
        for (const KeySym key : keys) {
            std::this_thread::sleep_for(200ms);
            PressInTheView(key);
        }
        return true;
    }

    // Clicks over the lower part of the window, where its buttons are, until it is gone; false when it
    // stays for 30 s.
    bool ClickUntilGone(Window window) {
        Display* x = x_.get();
        const auto gone = [&] { return Gone(window); };
        for (const auto giveUp = std::chrono::steady_clock::now() + 30s;
             !gone() && std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(200ms)) {
            int left = 0, top = 0, width = 0, height = 0;
            if (!test_support::RootGeometry(x, window, left, top, width, height))
                break;
            for (int dy = height - 6; dy > height / 2 && !gone(); dy -= 6)
                for (int dx = width - 6; dx > 0; dx -= 12)
                    test_support::ClickAt(x, left + dx, top + dy);
        }
        return gone();
    }

    // True while a menu of the program is open.
    bool MenuUp() { return !test_support::WindowsOfProcess(x_.get(), program_, true).empty(); }
    // True once the window is no longer one of the program's.
    bool Gone(Window window) {
        const auto windows = test_support::WindowsOfProcess(x_.get(), program_);
        return std::find(windows.begin(), windows.end(), window) == windows.end();
    }

    // The main window, asked to close as the window manager asks.
    void CloseMainWindow() { test_support::AskToClose(x_.get(), MainWindow()); }

    // A box or dialog of the program other than the main window and the waits for a scan or for the
    // inspection system's answer: the newest (smallest) one; 0 when none is up.
    Window Question() {
        const auto windows = test_support::WindowsOfProcess(x_.get(), program_);
        for (auto it = windows.rbegin(); it != windows.rend() && it + 1 != windows.rend(); ++it)
            if (const std::string role = test_support::WindowRole(x_.get(), *it);
                role != "scan-wait" && role != "peer-wait")
                return *it;
        return 0;
    }
    // The window that shows the wait for the inspection system's answer; 0 when none is up.
    Window PeerWait() { return WithRole("peer-wait"); }
    bool WaitsForAScan() { return WithRole("scan-wait") != 0; }

    // Presses the key on the box until it is gone; false when it stays (a box without that button).
    bool Answer(Window box, KeySym key) {
        Display* x = x_.get();
        const auto gone = [&] { return Gone(box); };
        for (int attempt = 0; attempt < 3 && !gone(); ++attempt) {
            test_support::PressKey(x, key, box);
            if (WaitUntil(gone, 3s))
                return true;
        }
        if (!gone())
            Miss("a window stayed up after its key");
        return gone();
    }
    // Answers each box that comes up within the time with the key; the number answered.
    int AnswerBoxesThatCome(KeySym key, std::chrono::milliseconds within) {
        int answered = 0;
        Window box = 0;
        while (answered < 10 && WaitUntil([&] { return (box = Question()) != 0; }, within) &&
               Answer(box, key))
            ++answered;
        return answered;
    }

private:
    Window MainWindow() { return test_support::FindDropWindowOfProcess(x_.get(), program_); }
    // The program's window with that role; 0 when none is up.
    Window WithRole(const std::string& role) {
        for (const Window w : test_support::WindowsOfProcess(x_.get(), program_))
            if (test_support::WindowRole(x_.get(), w) == role)
                return w;
        return 0;
    }

    // Opens the menu rightOf titles right of File and presses keys in it; false when it did not open.
    bool OpenMenuAndPress(int rightOf, const std::vector<KeySym>& keys) {
        Display* x = x_.get();
        Window frame = 0;
        int left = 0, top = 0, width = 0, height = 0;
        if (!WaitUntil([&] { return (frame = MainWindow()) != 0; }, 30s) ||
            !test_support::RootGeometry(x, frame, left, top, width, height))
            return false;
        // "File", the menu bar's first title; its key only once the menu is open, since the views
        // take letters as keys of their own.
        test_support::ClickAt(x, left + 18, top + 10);
        if (!WaitUntil([&] { return MenuUp(); }, 5s))
            return false;
        for (int i = 0; i < rightOf; ++i) {
            test_support::PressKey(x, XK_Right, frame);
            std::this_thread::sleep_for(200ms);
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(200ms);
            test_support::PressKey(x, keys[i], frame);
        }
        return true;
    }

    // Opens the menu rightOf titles right of File and presses keys in it; the window that comes up.
    Window Choose(int rightOf, const std::vector<KeySym>& keys) {
        Display* x = x_.get();
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!OpenMenuAndPress(rightOf, keys))
                continue;
            const Window frame = MainWindow();
            // A close that waits for the scan step under way (its wait window up) asks once that is done.
            Window question = 0;
            const auto limit = std::chrono::steady_clock::now() + 120s;
            for (auto quiet = std::chrono::steady_clock::now() + 10s;
                 std::chrono::steady_clock::now() < std::min(quiet, limit);
                 std::this_thread::sleep_for(50ms)) {
                if ((question = Question()) != 0)
                    return question;
                if (WaitsForAScan())
                    quiet = std::chrono::steady_clock::now() + 10s;
            }
            Miss("nothing came up from the menu bar");
            if (MenuUp())
                test_support::PressKey(x, XK_Escape, frame);
        }
        return 0;
    }

    std::unique_ptr<Display, int (*)(Display*)> x_;
    pid_t program_;
    std::string missed_;
};

// Neither spool can be written (a file where the folder beside the database goes, and the state folder a
// file) and the database is held: every vehicle waits only in memory.
void NoSpoolCanBeWritten(const demo::DemoLayout& layout, const fs::path& work) {
    const fs::path spool = fs::path(layout.Database()).replace_extension(".spool");
    fs::remove_all(spool);
    std::ofstream(spool) << "not a folder\n";
    std::ofstream(work / "state-file") << "not a folder\n";
    setenv("XDG_STATE_HOME", (work / "state-file").c_str(), 1);
}

// Two programs on one database, each with a line of its own, while the database is held: each keeps its
// vehicles in files of its own, leaves the other's alone, and the next start stores every vehicle once.
TEST_F(LineFaultsTest, TwoProgramsOnOneDatabaseKeepEachOthersSpoolFiles) {
    StartPlc();
    StartQvt(100, 300);
    // The second line: its own simulators on ports of their own, its own CIDs.
    std::vector<std::string> vehicles2;
    for (const std::string& v : line.vehicles)
        vehicles2.push_back(std::to_string(std::stoi(v.substr(0, v.find(':'))) + 10000000) +
                            v.substr(v.find(':')));
    std::vector<std::string> plcArgs = {test_support::BuildPath("tools/plc-sim/plc-sim"), "--port", "0"};
    for (const std::string& v : vehicles2)
        plcArgs.insert(plcArgs.end(), {"--vehicle", v});
    const fs::path plc2 = work / "plc-sim-2.txt", qvt2 = work / "qvt-sim-2.txt";
    others.push_back(Spawn(plcArgs, plc2));
    others.push_back(
        Spawn({test_support::BuildPath("tools/qvt-sim/qvt-sim"), "--port", "0", "--demo", "--image-file",
               layout.SensorImage().string(), "--defect-area", layout.DefectArea().string(), "--defects",
               "4,16", "--start-ms", "100", "--scan-ms", "300", "--seed", "7"},
              qvt2));
    auto portOf = [](const fs::path& output) {
        std::smatch m;
        const std::string text = ReadFile(output);
        return std::regex_search(text, m, std::regex("listening on [0-9.]+:(\\d+)")) ? m[1].str()
                                                                                     : std::string();
    };
    ASSERT_TRUE(WaitUntil([&] { return !portOf(plc2).empty() && !portOf(qvt2).empty(); }, 5s));

    HeldDatabase held(layout.Database());
    StartProgram({"--scans=4"});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 1; }, 240s)) << ReadFile(work / "varnolux.txt");
    setenv("VARNOLUX_QVT_PORT", portOf(qvt2).c_str(), 1);
    setenv("VARNOLUX_PLC_PORT", portOf(plc2).c_str(), 1);
    const fs::path output2 = work / "varnolux-2.txt";
    const pid_t second = Spawn({kProgram, "--process=" + layout.Document().string(), "--scans=4"}, output2);
    others.push_back(second);
    setenv("VARNOLUX_QVT_PORT", line.qvtPort.c_str(), 1);
    setenv("VARNOLUX_PLC_PORT", line.plcPort.c_str(), 1);
    const Finished first = WaitForProgram();
    const Finished other = Wait(second, output2);
    others.back() = -1;
    outputs += other.output;
    held.Release();
    EXPECT_EQ(first.status, 1) << first.output;
    EXPECT_EQ(other.status, 1) << other.output;
    const fs::path spool = fs::path(layout.Database()).replace_extension(".spool");
    EXPECT_EQ(VehicleFiles(spool), 8u);

    StartProgram({"--scans=1"});
    const Finished next = WaitForProgram();
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(VehicleFiles(spool), 0u);
    std::vector<int> served = Served();
    const std::vector<int> served2 = Served(plc2, vehicles2);
    EXPECT_EQ(served2.size(), 4u);
    served.insert(served.end(), served2.begin(), served2.end());
    EXPECT_TRUE(ReportedLost().empty()) << Log();
    ExpectEveryServedVehicleAccountedFor(served);
    for (const auto& entry : fs::directory_iterator(spool))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// Killed while the PLC's answer is under way (the PLC has served the vehicle, the program does not know
// its CID yet): the restart names the read, so that the vehicle is not lost silently.
TEST_F(LineFaultsTest, AProgramKilledInThePlcReadHasTheReadNamedAfterTheRestart) {
    setenv("VARNOLUX_PLC_TIMEOUT_MS", "30000", 1);
    std::vector<std::string> args = {test_support::BuildPath("tools/plc-sim/plc-sim"), "--port", line.plcPort,
                                     "--delay-ms", "10000"};
    for (const std::string& vehicle : line.vehicles)
        args.insert(args.end(), {"--vehicle", vehicle});
    plcSim = Spawn(args, work / "plc-sim.txt");
    ASSERT_TRUE(WaitUntil([&] { return Contains(ReadFile(work / "plc-sim.txt"), "listening"); }, 5s));
    StartQvt(100, 300);
    StartProgram({"--scans=20"});
    // The PLC prints the read when it has served the vehicle, and answers 10 s later: time enough for the
    // kill to land in the read on a loaded machine (3 s was not, under the sanitizers at load 24).
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 3; }, 240s)) << ReadFile(work / "varnolux.txt");
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    program = -1;
    ASSERT_EQ(Served().size(), 3u);
    ASSERT_EQ(Stored().size(), 2u);

    StartProgram({"--scans=1"});
    const Finished run = WaitForProgram();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(Count(Log(), "program ended during the PLC read at"), 1u) << Log();
    EXPECT_TRUE(ReportedLost().empty()) << Log();
    ExpectEveryServedVehicleAccountedFor();
}

// The operator's File > Exit while every vehicle waits only in memory: the line takes no vehicle while
// the question is up, Yes ends the program with each vehicle the PLC served named lost once (the one in
// its scan included), and the program ends with status 1.
TEST_F(LineFaultsTest, ExitWithYesNamesEveryVehicleNotOnDiskOnce) {
    NoSpoolCanBeWritten(layout, work);
    HeldDatabase held(layout.Database(), true);
    StartPlc();
    StartQvt(100, 1500);
    StartProgram({});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 4; }, 240s)) << ReadFile(work / "varnolux.txt");
    OperatorAtTheWindow operatorAt(program);
    ASSERT_TRUE(operatorAt.Ready());
    // A close that comes during the PLC read or a store waits for it, the line running, and then asks:
    // the question comes at the first attempt, however busy the machine is.
    const Window box = operatorAt.ChooseExit();
    ASSERT_NE(box, 0u) << ReadFile(work / "varnolux.txt");
    const size_t servedAtTheBox = Served().size();
    // Longer than a scan: the line would serve the next vehicle meanwhile.
    std::this_thread::sleep_for(3s);
    const size_t servedAfter = Served().size();
    const bool answered = operatorAt.Answer(box, XK_y);
    EXPECT_EQ(servedAfter, servedAtTheBox) << "the line took vehicles while the question was up";
    ASSERT_TRUE(answered);
    const Finished run = WaitForProgram();
    held.Release();
    ExpectEveryServedVehicleNamedLostOnce(run);
}

// File > Exit while a vehicle is in its scan (the PLC served it, its scan lasts seconds): it is named in
// the close and lost with it, not dropped silently.
TEST_F(LineFaultsTest, ExitDuringAScanNamesTheVehicleInItsScan) {
    NoSpoolCanBeWritten(layout, work);
    HeldDatabase held(layout.Database(), true);
    StartPlc();
    StartQvt(100, 12000);
    StartProgram({});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 2; }, 240s)) << ReadFile(work / "varnolux.txt");
    OperatorAtTheWindow operatorAt(program);
    ASSERT_TRUE(operatorAt.Ready());
    const Window question = operatorAt.ChooseExit();
    ASSERT_NE(question, 0u) << ReadFile(work / "varnolux.txt");
    const std::vector<int> served = Served();
    ASSERT_EQ(served.size(), 2u) << "the close came after the second vehicle's scan";
    ASSERT_TRUE(operatorAt.Answer(question, XK_y));
    const Finished run = WaitForProgram();
    held.Release();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(Count(run.output, "Vehicle CID " + std::to_string(served.back()) + " is lost"), 1u)
        << run.output;
    EXPECT_EQ(Served(), served);
    ExpectEveryServedVehicleAccountedFor();
}

// SIGTERM in operator mode with every vehicle waiting only in memory: each is named lost once and the
// program ends with status 1.
TEST_F(LineFaultsTest, SigtermInOperatorModeNamesTheVehiclesLostAndFails) {
    NoSpoolCanBeWritten(layout, work);
    HeldDatabase held(layout.Database(), true);
    StartPlc();
    StartQvt(50, 150);
    StartProgram({});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 3; }, 240s)) << ReadFile(work / "varnolux.txt");
    kill(program, SIGTERM);
    const Finished run = WaitForProgram();
    held.Release();
    ExpectEveryServedVehicleNamedLostOnce(run);
}

// Every operator action that can interrupt or end a scan, each done while a vehicle is in its scan (the
// inspection system's long scan): every vehicle the PLC served is stored or named, each once, none named
// that was stored, and the program ends (by the action, or by SIGTERM after it) with status 1 exactly when
// it named a vehicle.
class ScanInterruptionTest;

struct ScanInterruption {
    const char* name;
    // The action; false when the program did not answer as an operator would see it.
    bool (*act)(OperatorAtTheWindow& at, ScanInterruptionTest& test);
    // What becomes of the vehicle in its scan.
    enum class InScan { Stored, Named, Either } inScan;
    int status; // -1: 1 exactly when a vehicle was named
};

void PrintTo(const ScanInterruption& row, std::ostream* out) {
    *out << row.name;
}

class ScanInterruptionTest : public LineFaultsTest, public ::testing::WithParamInterface<ScanInterruption> {
public:
    // The CID of the vehicle in its scan when the action came.
    int inScan = 0;
    // True while the program runs: not ended, nor ended and not yet waited for.
    bool ProgramRuns() const {
        const std::string stat = ReadFile("/proc/" + std::to_string(program) + "/stat");
        const size_t state = stat.rfind(')');
        return program > 0 && state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
    }
    std::string LogText() const { return Log(); }
    void KillQvt() { KillStarted(qvtSim); }
    // The inspection system stopped, and let go again for a moment, until the program is seen waiting;
    // false when it never was.
    bool StopQvtUntil(const std::function<bool()>& waits) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            kill(qvtSim, SIGSTOP);
            if (WaitUntil(waits, kWaitWindowAfter + 1500ms))
                return true;
            kill(qvtSim, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + attempt % 7 * 13));
        }
        return false;
    }
    void ContinueQvt() { kill(qvtSim, SIGCONT); }
    void KillPlc() { KillStarted(plcSim); }
    bool StoredCid(int cid) const {
        const std::vector<StoredVehicle> stored = Stored();
        return std::any_of(stored.begin(), stored.end(),
                           [cid](const StoredVehicle& v) { return v.cid == cid; });
    }
    // The lines of the log and of standard error that name a vehicle as not stored, by CID.
    std::multiset<int> Named() const {
        const std::vector<int> lost = ReportedLost();
        std::multiset<int> named(lost.begin(), lost.end());
        const std::string log = Log();
        const std::regex atTheEnd("Vehicle CID (\\d+) is lost: the program ends");
        for (std::sregex_iterator m(log.begin(), log.end(), atTheEnd), end; m != end; ++m)
            named.insert(std::stoi((*m)[1].str()));
        return named;
    }
};

bool ReadDatInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    const Window dialog = at.ChooseReadDat();
    // Its OK; the boxes that say what of the file could not be read are answered as they come.
    return dialog != 0 && at.Answer(dialog, XK_Return) && at.AnswerBoxesThatCome(XK_Return, 3s) >= 0;
}

bool ReadPcInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    // The file dialog opens on the test's PC file (the settings name it): its OK reads it.
    const Window dialog = at.ChooseReadPc();
    return dialog != 0 && at.Answer(dialog, XK_Return) && at.AnswerBoxesThatCome(XK_Return, 3s) >= 0;
}

// While the line is connected the setup dialog is refused with a box: its PLC test read, which would take
// a vehicle of the simulated PLC that the line never scans, cannot come while a vehicle is in its scan.
bool SetupAndTestInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const Window box = at.ChooseSetupAndTest();
    if (box == 0 || !at.Answer(box, XK_Return))
        return false;
    return WaitUntil([&] { return test.StoredCid(test.inScan); }, 120s);
}

// Tools > Read BMP File in the bitmap view: the test's BMP replaces the image of sensor 0, which the masks
// were made from, so OK at the question whether to give up the certified calibration withdraws it.
bool ReadBmpInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    if (!at.ActivateWindow(XK_2))
        return false;
    const Window dialog = at.ChooseReadBmp();
    return dialog != 0 && at.Answer(dialog, XK_Return) && at.AnswerBoxesThatCome(XK_Return, 3s) >= 1;
}

// An arrow key in the bitmap view moves the defects' offset: the calibration the scan's vehicle was to be
// placed with is withdrawn. Pressed again, after the window is made active again, until the log shows
// the move.
bool ArrowKeyInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!at.ActivateWindow(XK_2))
            return false;
        at.PressInTheView(XK_Left);
        if (WaitUntil([&] { return Contains(test.LogText(), "Defect offset: -"); }, 10s))
            return true;
    }
    return false;
}

// The bitmap view's CAD Alignment Tool (its menu's third item; the first, CAD View Properties, cannot be
// chosen there): OK at the question whether to give up the certified calibration; the tool stays up until
// the SIGTERM.
bool CadAlignmentToolInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    if (!at.ActivateWindow(XK_2))
        return false;
    const Window question = at.ChooseInTheViewMenu({XK_Tab, XK_Tab, XK_Return});
    return question != 0 && at.Answer(question, XK_Return) && test.ProgramRuns();
}

// The bitmap view's properties dialog (its menu's second item, the first that can be chosen) left up: the
// SIGTERM after it ends the program as the dialog's close would, and nothing is destroyed under the dialog.
bool BitmapViewPropertiesLeftUp(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    return at.ActivateWindow(XK_2) && at.ChooseInTheViewMenu({XK_Tab, XK_Return}) != 0 && test.ProgramRuns();
}

// Next Body Style from the CAD view's menu (its second item, after Spin): the demo's second style is shown,
// and the vehicle in its scan is stored all the same.
bool NextBodyStyleInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    if (!at.ActivateWindow(XK_1) || !at.PressInTheViewMenu({XK_Tab, XK_Tab, XK_Return}))
        return false;
    return WaitUntil([&] { return !at.MenuUp(); }, 10s) &&
           WaitUntil([&] { return test.StoredCid(test.inScan); }, 120s);
}

// An item of the mask view's own menu (Mask Properties; Edge Properties, which cannot be chosen while no
// line is selected; New Mask; Regenerate): the box or dialog it brings up answered with Return (its OK or
// default button), and any box after it likewise.
bool MaskViewCommand(OperatorAtTheWindow& at, const std::vector<KeySym>& keys) {
    if (!at.ActivateWindow(XK_3))
        return false;
    const Window window = at.ChooseInTheViewMenu(keys);
    return window != 0 && at.Answer(window, XK_Return) && at.AnswerBoxesThatCome(XK_Return, 3s) >= 0;
}

bool MaskPropertiesInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    return MaskViewCommand(at, {XK_Tab, XK_Return});
}

bool NewMaskInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    return MaskViewCommand(at, {XK_Tab, XK_Tab, XK_Return});
}

bool RegenerateInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    return MaskViewCommand(at, {XK_Tab, XK_Tab, XK_Tab, XK_Return});
}

// The close of the document's child windows (Ctrl+W in the active one; the next one is active then) until
// the last one asks as File > Exit asks: Yes. The program runs on without a document; the SIGTERM after
// it ends it.
bool ChildWindowsClosedYes(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    Window question = 0;
    for (int round = 0; round < 2 && question == 0; ++round) {
        if (!at.ActivateWindow(XK_1))
            return false;
        for (int closed = 0; closed < 4 && question == 0; ++closed) {
            at.PressInTheView(XK_w, ControlMask);
            WaitUntil([&] { return (question = at.Question()) != 0; }, 3s);
        }
    }
    return question != 0 && at.Answer(question, XK_y) && at.AnswerBoxesThatCome(XK_n, 3s) >= 0 &&
           test.ProgramRuns();
}

// Disconnect in the window that shows the wait for the inspection system, stopped until the program waits
// for its answer (at the end of the scan, when the program fetches what was scanned). The vehicle is
// stored where what the program was waiting for could be fetched again on a connection of its own, and
// named where not.
bool DisconnectInAWait(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const auto pressed = [&] { return Contains(test.LogText(), "The operator pressed Disconnect"); };
    for (int attempt = 0; attempt < 3 && !pressed(); ++attempt) {
        Window wait = 0;
        const bool waits = test.StopQvtUntil([&] { return (wait = at.PeerWait()) != 0; });
        if (waits && !at.ClickUntilGone(wait))
            at.Miss("the wait window stayed up under the clicks");
        test.ContinueQvt();
        if (!waits)
            at.Miss("the program was not seen waiting for the inspection system");
        else
            WaitUntil(pressed, 10s);
    }
    return pressed();
}

bool FileCloseYes(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const Window question = at.ChooseClose();
    // Yes; then No at "Save changes to …?" where it is asked. The program runs on without a document,
    // and the SIGTERM after the close ends it.
    return question != 0 && at.Answer(question, XK_y) && at.AnswerBoxesThatCome(XK_n, 3s) >= 0 &&
           test.ProgramRuns();
}

bool FileCloseNo(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const Window question = at.ChooseClose();
    if (question == 0 || !at.Answer(question, XK_n))
        return false;
    // The document stays open and its line runs: the vehicle's scan completes and it is stored.
    return WaitUntil([&] { return test.StoredCid(test.inScan); }, 120s);
}

bool ExitThenASecondClose(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const Window question = at.ChooseExit();
    if (question == 0)
        return false;
    // The window manager's close while the question is up changes nothing: the question stays.
    at.CloseMainWindow();
    std::this_thread::sleep_for(2s);
    if (!test.ProgramRuns() || at.Question() != question)
        return false;
    return at.Answer(question, XK_y);
}

bool Sigterm(OperatorAtTheWindow&, ScanInterruptionTest&) {
    return true; // the SIGTERM that ends every row
}

bool QvtKilled(OperatorAtTheWindow&, ScanInterruptionTest& test) {
    test.KillQvt();
    return true;
}

bool PlcKilled(OperatorAtTheWindow&, ScanInterruptionTest& test) {
    test.KillPlc();
    // The vehicle in its scan is still stored.
    return WaitUntil([&] { return test.StoredCid(test.inScan); }, 120s);
}

TEST_P(ScanInterruptionTest, EveryServedVehicleIsStoredOrNamedOnce) {
    const ScanInterruption& row = GetParam();
    // Read DAT reads sensor 0 of a file too short to hold it: the file is refused, and the certification
    // is withdrawn all the same.
    const fs::path dat = work / "line.dat";
    std::ofstream(dat) << "not a DAT file\n";
    std::string settings = ReadFile(layout.SettingsFile());
    const std::string section = "[Version%202.2]\n";
    ASSERT_NE(settings.find(section), std::string::npos);
    // Read PC reads a small mesh of the test's own: every 101st record of 303 triangles.
    const fs::path pc = work / "line.pc";
    {
        std::ofstream mesh(pc);
        for (int record = 0; record < 303; ++record)
            mesh << "0 0 0 100 0 0 0 100 " << record << "\n";
    }
    // Read BMP reads a small grey picture of the test's own: 4 by 2 pixels of 24 bits.
    {
        std::ofstream bmp(work / "line.bmp", std::ios::binary);
        const auto le = [&bmp](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                bmp.put(static_cast<char>(value >> (8 * i) & 0xff));
        };
        bmp << "BM";
        le(54 + 24, 4), le(0, 4), le(54, 4);
        le(40, 4), le(4, 4), le(2, 4), le(1, 2), le(24, 2), le(0, 4), le(24, 4), le(2835, 4), le(2835, 4);
        le(0, 4), le(0, 4);
        for (int i = 0; i < 24; ++i)
            bmp.put(static_cast<char>(0x80));
    }
    settings.insert(settings.find(section) + section.size(),
                    "DATFileName=" + dat.string() + "\nSensorSelect0=1\nRAWPathName=" + work.string() +
                        "\nRAWFileName=line.pc\nBMPPathName=" + work.string() + "\nBMPFileName=line.bmp\n");
    std::ofstream(layout.SettingsFile()) << settings;
    StartPlc();
    // A scan long enough for the slowest action to come well inside it on a loaded machine.
    StartQvt(100, 45000);
    StartProgram({});
    // The first vehicle is served: half a second on, it is in its scan.
    ASSERT_TRUE(WaitUntil([&] { return !Served().empty(); }, 240s)) << ReadFile(work / "varnolux.txt");
    std::this_thread::sleep_for(500ms);
    inScan = Served().front();
    OperatorAtTheWindow at(program);
    ASSERT_TRUE(at.Ready());
    EXPECT_TRUE(row.act(at, *this)) << at.Missed() << ReadFile(work / "varnolux.txt");
    // SIGTERM ends what the action left running, whatever it left.
    if (ProgramRuns()) {
        std::this_thread::sleep_for(500ms);
        kill(program, SIGTERM);
    }
    const Finished run = WaitForExit(program, work / "varnolux.txt", 120s);
    outputs += run.output;
    const std::string log = Log();
    if (row.status >= 0) {
        EXPECT_EQ(run.status, row.status) << at.Missed() << run.output << log;
    }
    const bool stored = StoredCid(inScan);
    if (row.inScan != ScanInterruption::InScan::Either) {
        EXPECT_EQ(stored, row.inScan == ScanInterruption::InScan::Stored) << at.Missed() << log;
    }
    const std::multiset<int> named = Named();
    // Whatever named a vehicle, and whenever: the program fails.
    EXPECT_EQ(run.status, named.empty() ? 0 : 1) << run.output << log;
    EXPECT_EQ(named.count(inScan), stored ? 0u : 1u) << log;
    for (const int cid : std::set<int>(named.begin(), named.end())) {
        EXPECT_EQ(named.count(cid), 1u) << "CID " << cid << " named more than once\n" << log;
        EXPECT_FALSE(StoredCid(cid)) << "CID " << cid << " named and stored\n" << log;
    }
    ExpectEveryServedVehicleAccountedFor();
}

using enum ScanInterruption::InScan;

INSTANTIATE_TEST_SUITE_P(
    Actions, ScanInterruptionTest,
    ::testing::Values(ScanInterruption{"ReadDat", ReadDatInTheScan, Named, 1},
                      ScanInterruption{"ReadPc", ReadPcInTheScan, Stored, 0},
                      ScanInterruption{"SetupAndTest", SetupAndTestInTheScan, Stored, 0},
                      ScanInterruption{"ReadBmp", ReadBmpInTheScan, Named, 1},
                      ScanInterruption{"ArrowKey", ArrowKeyInTheScan, Named, 1},
                      ScanInterruption{"CadAlignmentTool", CadAlignmentToolInTheScan, Named, 1},
                      ScanInterruption{"BitmapViewPropertiesLeftUp", BitmapViewPropertiesLeftUp, Stored, 0},
                      ScanInterruption{"NextBodyStyle", NextBodyStyleInTheScan, Stored, 0},
                      ScanInterruption{"MaskProperties", MaskPropertiesInTheScan, Stored, 0},
                      ScanInterruption{"NewMask", NewMaskInTheScan, Named, 1},
                      ScanInterruption{"Regenerate", RegenerateInTheScan, Named, 1},
                      ScanInterruption{"ChildWindowsClosedYes", ChildWindowsClosedYes, Named, 1},
                      ScanInterruption{"DisconnectInAWait", DisconnectInAWait, Either, -1},
                      ScanInterruption{"FileCloseYes", FileCloseYes, Named, 1},
                      ScanInterruption{"FileCloseNo", FileCloseNo, Stored, 0},
                      ScanInterruption{"ExitThenASecondClose", ExitThenASecondClose, Named, 1},
                      ScanInterruption{"Sigterm", Sigterm, Stored, 0},
                      ScanInterruption{"QvtKilled", QvtKilled, Named, 1},
                      ScanInterruption{"PlcKilled", PlcKilled, Stored, 0}),
    [](const ::testing::TestParamInfo<ScanInterruption>& row) { return std::string(row.param.name); });

} // namespace
