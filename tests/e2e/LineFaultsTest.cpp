// Faults of the line's peers made for real while the operator program runs the demo line unattended
// (--process with --scans) on a virtual display: the inspection system killed or stopped, the PLC not
// there, a fast takt, a signal to end the run, the log's disk full, a report page that cannot be written.
// Each test counts the vehicles the PLC served against the vehicles stored in the SQLite file (each once,
// each with all its defects) and the vehicles the log reports lost.
#include "LineFaultsFixture.h"
#include "OperatorAtTheWindow.h"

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
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

using namespace line_test;
using namespace std::chrono_literals;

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

// SIGTERM while File > Exit's question is up and every vehicle waits only in memory: the question is
// answered as the program's end answers it, and the program is gone within seconds, each vehicle the PLC
// served named lost once, with status 1.
TEST_F(LineFaultsTest, SigtermAtTheExitQuestionEndsTheProgramWithinSeconds) {
    NoSpoolCanBeWritten(layout, work);
    HeldDatabase held(layout.Database(), true);
    StartPlc();
    StartQvt(100, 1500);
    StartProgram({});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 4; }, 240s)) << ReadFile(work / "varnolux.txt");
    OperatorAtTheWindow operatorAt(program);
    ASSERT_TRUE(operatorAt.Ready());
    ASSERT_NE(operatorAt.ChooseExit(), 0u) << operatorAt.Missed() << ReadFile(work / "varnolux.txt");
    kill(program, SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const Finished run = WaitForExit(program, work / "varnolux.txt", 90s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    outputs += run.output;
    held.Release();
    // Seconds; the bound leaves room for a loaded machine and the sanitizers.
    EXPECT_LT(took, 30s) << "the program ended "
                         << std::chrono::duration_cast<std::chrono::seconds>(took).count()
                         << " s after the signal";
    ExpectEveryServedVehicleNamedLostOnce(run);
}

// Asks the inspection system for its status on a connection of the test's own: whether it is armed;
// nothing when it does not answer within two seconds (it serves one client at a time).
std::optional<bool> QvtArmed(const std::string& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<bool> armed;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, "Status\r\n", 8, MSG_NOSIGNAL) == 8) {
        const std::regex line("Armed:\\s*(\\d+)\r\n");
        std::string reply;
        std::smatch m;
        char buffer[512];
        for (ssize_t n; !std::regex_search(reply, m, line) && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<size_t>(n));
        if (std::regex_search(reply, m, line))
            armed = m[1].str() != "0";
    }
    ::close(fd);
    return armed;
}

// File > Close of the document whose line is armed: the line ends with the document. Its connection is
// closed (the inspection system, once the scan under way is over, stays unarmed and scans no more), the
// log says so, and no scan reaches the program only to be dropped.
TEST_F(LineFaultsTest, FileCloseOfTheArmedDocumentEndsItsLine) {
    StartPlc();
    StartQvt(100, 12000);
    StartProgram({});
    ASSERT_TRUE(WaitUntil([&] { return Served().size() >= 2; }, 240s)) << ReadFile(work / "varnolux.txt");
    OperatorAtTheWindow operatorAt(program);
    ASSERT_TRUE(operatorAt.Ready());
    // The second vehicle is in its scan: Yes at the question, then No at "Save changes to …?" where asked.
    const Window question = operatorAt.ChooseClose();
    ASSERT_NE(question, 0u) << operatorAt.Missed() << ReadFile(work / "varnolux.txt");
    ASSERT_TRUE(operatorAt.Answer(question, XK_y));
    operatorAt.AnswerBoxesThatCome(XK_n, 3s);
    EXPECT_TRUE(WaitUntil([&] { return Contains(Log(), "QVT connection is now closed"); }, 30s)) << Log();
    // The program has let go of the inspection system, which answers the test then: not armed.
    EXPECT_TRUE(WaitUntil([&] { return QvtArmed(line.qvtPort) == std::optional<bool>(false); }, 60s))
        << ReadFile(work / "qvt-sim-1.txt");
    const size_t served = Served().size();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(Served().size(), served);
    EXPECT_EQ(QvtArmed(line.qvtPort), std::optional<bool>(false));
    kill(program, SIGTERM);
    const Finished run = WaitForProgram();
    EXPECT_FALSE(Contains(run.output, "message dropped")) << run.output;
    // The vehicle in its scan was named when the document closed.
    EXPECT_EQ(run.status, 1) << run.output;
    ExpectEveryServedVehicleAccountedFor();
}

} // namespace
