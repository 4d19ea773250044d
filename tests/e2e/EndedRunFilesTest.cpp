// What a run that ended without storing its vehicles left in the spool folder, as the next start of the
// operator program on the demo line finds it (--process, real simulators, a real SQLite file): a start
// that names a vehicle of it as not stored ends with exit status 1, unattended or ended by SIGTERM, and
// the start after it names nothing again and ends with 0.
#include "DemoLineEnvironment.h"
#include "DemoLineRun.h"
#include "LineProcesses.h"

#include "demo/DemoInstallation.h"

#include <gtest/gtest.h>

#include "support/BuildPaths.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace line_test;
using namespace std::chrono_literals;

// The owner tag of a program that has ended (process ids stop below 2^22).
const std::string kEndedTag = "4194999-12345-0badc0de";

struct LeftFile {
    const char* name;
    std::string file; // in the spool folder
    std::string text;
    const char* named; // the log's words that name its vehicle as not stored
};

void PrintTo(const LeftFile& left, std::ostream* out) {
    *out << left.name;
}

std::vector<LeftFile> LeftFiles() {
    const std::string hourAgo = std::to_string(std::time(nullptr) - 3600);
    return {
        // A killed run's mark of a vehicle the PLC served, after the read gave its CID.
        {"MarkOfAKilledRun", "in-flight-" + kEndedTag,
         "varnolux vehicles in flight 2\n1 4713 " + hourAgo + "\n",
         "Vehicle CID 4713 was served by the PLC but neither stored nor spooled."},
        // A waiting vehicle's file cut short after its CID: set aside, and its vehicle named.
        {"DamagedSpoolFile", kEndedTag + "-000000000001.vehicle",
         "varnolux waiting vehicle 1\nsequence 1\ncid 4717\ncolor 1\nsty",
         "vehicle CID 4717 in it is not stored"},
    };
}

class EndedRunFilesTest : public ::testing::TestWithParam<LeftFile> {
protected:
    void SetUp() override {
        // "<test>/<file>": a folder of each test's own, also when tests run side by side.
        work = fs::path(test_support::BuildPath()) / "tests" / "e2e" / "ended-run-files" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_NO_FATAL_FAILURE(MakeDemoLine(work, layout, line));
        std::vector<std::string> plc = {test_support::BuildPath("tools/plc-sim/plc-sim"), "--port",
                                        line.plcPort};
        for (const std::string& vehicle : line.vehicles)
            plc.insert(plc.end(), {"--vehicle", vehicle});
        plcSim = Spawn(plc, work / "plc-sim.txt");
        ASSERT_TRUE(WaitUntil([&] { return Listening(work / "plc-sim.txt"); }, 5s));
        const fs::path spool = fs::path(layout.Database()).replace_extension(".spool");
        fs::create_directories(spool);
        std::ofstream(spool / GetParam().file, std::ios::binary) << GetParam().text;
    }
    void TearDown() override {
        for (pid_t* started : {&program, &qvtSim, &plcSim})
            KillStarted(*started);
    }

    static bool Listening(const fs::path& output) {
        return ReadFile(output).find("listening") != std::string::npos;
    }
    // The inspection system scans on its own once armed, the first scan after startMs.
    void StartQvt(const std::string& startMs) {
        qvtSim = Spawn({test_support::BuildPath("tools/qvt-sim/qvt-sim"), "--port", line.qvtPort, "--demo",
                        "--image-file", layout.SensorImage().string(), "--defect-area",
                        layout.DefectArea().string(), "--defects", "4,16", "--start-ms", startMs, "--scan-ms",
                        "300"},
                       work / "qvt-sim.txt");
        ASSERT_TRUE(WaitUntil([&] { return Listening(work / "qvt-sim.txt"); }, 5s));
    }
    void StartProgram(std::vector<std::string> options, const std::string& outputName) {
        options.insert(options.begin(), {test_support::BuildPath("src/application/ui/varnolux"),
                                         "--process=" + layout.Document().string()});
        output = work / outputName;
        program = Spawn(options, output);
        ASSERT_GT(program, 0);
    }
    Finished WaitForProgram() { return WaitForExit(program, output, 300s); }
    // The operator's start, left running until the line is connected and the spool has been read (its
    // first store attempt comes a second after the start), then ended by SIGTERM as a service stop ends it.
    Finished OperatorsRun(const std::string& outputName) {
        const size_t connected = Count(ProgramLog(layout), "QVT connection is now active");
        StartProgram({}, outputName);
        EXPECT_TRUE(WaitUntil(
            [&] { return Count(ProgramLog(layout), "QVT connection is now active") > connected; }, 120s))
            << ReadFile(output);
        std::this_thread::sleep_for(3s);
        kill(program, SIGTERM);
        return WaitForProgram();
    }
    size_t NamedInTheLog() const { return Count(ProgramLog(layout), GetParam().named); }
    // Named by the start: in its log, or on standard error where the spool was read before the document
    // was open.
    void ExpectNamed(const Finished& start) {
        namedInTheLog = NamedInTheLog();
        EXPECT_LE(namedInTheLog, 1u) << ProgramLog(layout);
        EXPECT_LE(Count(start.output, GetParam().named), 1u) << start.output;
        EXPECT_GE(namedInTheLog + Count(start.output, GetParam().named), 1u)
            << start.output << ProgramLog(layout);
    }
    void ExpectNotNamedAgain(const Finished& start) const {
        EXPECT_EQ(NamedInTheLog(), namedInTheLog) << ProgramLog(layout);
        EXPECT_EQ(Count(start.output, GetParam().named), 0u) << start.output;
    }

    fs::path work, output;
    size_t namedInTheLog = 0; // by the first start
    demo::DemoLayout layout;
    DemoLineEnvironment line;
    pid_t program = -1, qvtSim = -1, plcSim = -1;
};

// An unattended run of one vehicle.
TEST_P(EndedRunFilesTest, TheUnattendedStartThatNamesItsVehicleEndsWithStatusOne) {
    ASSERT_NO_FATAL_FAILURE(StartQvt("100"));
    ASSERT_NO_FATAL_FAILURE(StartProgram({"--scans=1"}, "varnolux-1.txt"));
    const Finished first = WaitForProgram();
    EXPECT_EQ(first.status, 1) << first.output;
    EXPECT_NE(first.output.find("Vehicles processed: 1"), std::string::npos) << first.output;
    ExpectNamed(first);

    // Named once: the next start has nothing of it to name, and its run fails nothing.
    ASSERT_NO_FATAL_FAILURE(StartProgram({"--scans=1"}, "varnolux-2.txt"));
    const Finished next = WaitForProgram();
    EXPECT_EQ(next.status, 0) << next.output;
    ExpectNotNamedAgain(next);
}

// The operator's program on the armed line, with no vehicle coming, ended by SIGTERM.
TEST_P(EndedRunFilesTest, TheOperatorsStartThatNamesItsVehicleEndsWithStatusOne) {
    ASSERT_NO_FATAL_FAILURE(StartQvt("600000"));
    const Finished first = OperatorsRun("varnolux-1.txt");
    EXPECT_EQ(first.status, 1) << first.output;
    ExpectNamed(first);

    const Finished next = OperatorsRun("varnolux-2.txt");
    EXPECT_EQ(next.status, 0) << next.output;
    ExpectNotNamedAgain(next);
}

INSTANTIATE_TEST_SUITE_P(LeftFiles, EndedRunFilesTest, ::testing::ValuesIn(LeftFiles()),
                         [](const ::testing::TestParamInfo<LeftFile>& left) { return left.param.name; });

} // namespace
