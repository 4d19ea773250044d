// A run of the operator program on a demo line as the fault tests make and count it: the demo made in a
// work folder, the programs started ended and reaped, the vehicles the PLC served and the vehicles the
// program's log reports lost.
#pragma once

#include "DemoLineEnvironment.h"
#include "LineProcesses.h"

#include "demo/DemoInstallation.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace line_test {

// Makes the demo in work/demo, emptied first, and sets the line's environment for it. Call through
// ASSERT_NO_FATAL_FAILURE.
inline void MakeDemoLine(const fs::path& work, demo::DemoLayout& layout, DemoLineEnvironment& line) {
    fs::remove_all(work);
    fs::create_directories(work);
    layout = demo::DemoLayout{work / "demo"};
    {
        std::ofstream log(work / "demo.txt");
        demo::MakeDemo(layout, log);
    }
    ASSERT_NO_FATAL_FAILURE(line.Set(layout, work));
    ASSERT_GE(line.vehicles.size(), 30u);
    setenv("VARNOLUX_PLC_TIMEOUT_MS", "2000", 1);
    // The spool used when the one beside the database cannot be written: the test's own.
    setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
}

// Ends a program a test started, stopped or not, and reaps it; pid is -1 afterwards.
inline void KillStarted(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGCONT);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Waits for a program started with Spawn, within a time limit well beyond the runs of the tests
// (sanitizer builds on a loaded machine included): a run that does not end by then is killed and
// reported with status -2. pid is -1 afterwards.
inline Finished WaitForExit(pid_t& pid, const fs::path& outputFile, std::chrono::milliseconds limit) {
    Finished run;
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        run.status = -2;
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    pid = -1;
    run.output = ReadFile(outputFile);
    return run;
}

// The CIDs plc-sim handed out, in order, from its output (each answered read of the vehicle's words
// serves the next of vehicles, given as plc-sim takes them).
inline std::vector<int> ServedCids(const fs::path& plcOutput, const std::vector<std::string>& vehicles) {
    std::vector<int> cids;
    const std::string output = ReadFile(plcOutput);
    const std::regex read("read  N103:00 x\\d+: ok");
    size_t reads = 0;
    for (std::sregex_iterator m(output.begin(), output.end(), read), end; m != end; ++m)
        ++reads;
    for (size_t i = 0; i < reads && i < vehicles.size(); ++i)
        cids.push_back(std::stoi(vehicles[i].substr(0, vehicles[i].find(':'))));
    return cids;
}

// The program's log files in the demo's start-up folder, read as one text.
inline std::string ProgramLog(const demo::DemoLayout& layout) {
    std::string log;
    const fs::path folder = layout.StartupFolder() / "VarnoluxLogs";
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("VarnoluxLog", 0) == 0)
                log += ReadFile(entry.path());
    return log;
}

// The CIDs a log reports as lost on the line: neither stored nor spooled.
inline std::vector<int> ReportedLostCids(const std::string& log) {
    std::vector<int> cids;
    const std::regex lost("Vehicle CID (\\d+) was being scanned when the connection to QVT was lost|"
                          "The defects of vehicle CID (\\d+) could not be read from QVT|"
                          "Vehicle CID (\\d+) was served by the PLC but neither stored nor spooled");
    for (std::sregex_iterator m(log.begin(), log.end(), lost), end; m != end; ++m)
        for (size_t group = 1; group < m->size(); ++group)
            if ((*m)[group].matched)
                cids.push_back(std::stoi((*m)[group].str()));
    return cids;
}

} // namespace line_test
