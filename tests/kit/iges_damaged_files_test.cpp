// Damaged copies of corpus files are read or refused the same way wherever they are read: through the
// helper and in this process, in a fresh process and after other reads. A refusal names the damage.

#include "iges_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace kittest;

namespace {

constexpr const char* kFileVariable = "VARNOLUX_TEST_IGES_FILE";
constexpr const char* kOutcomeVariable = "VARNOLUX_TEST_IGES_OUTCOME";

// Replaces the first line that starts with prefix by the same line with from replaced by to.
void ChangeLine(std::vector<std::string>& lines, const std::string& prefix, const std::string& from,
                const std::string& to) {
    for (std::string& line : lines) {
        const size_t at = line.find(from);
        if (line.rfind(prefix, 0) == 0 && at != std::string::npos) {
            line.replace(at, from.size(), to);
            return;
        }
    }
    FAIL() << "no line " << prefix << "... with " << from;
}

struct Damaged {
    const char* name;
    const char* corpus;
    std::function<void(std::vector<std::string>&)> change;
    // What each read gives: a success with its faces and a notice, or a refusal with its reason.
    IwStatus status;
    int facesRead;
    const char* notice;
    const char* reason;
};

const Damaged kDamaged[] = {
    // The translator leaves out a shell without faces, which has no face list at all.
    {"the directory entry of the curve on a surface typed as a shell (514)", "bad_header.igs",
     [](std::vector<std::string>& lines) { ChangeLine(lines, "     142      18 ", "142", "514"); },
     IW_SUCCESS, 1,
     "1 IGES entities of type 514 give no geometry and are left out (the first at directory entry 23)", ""},
    // The translator would leave that knot, and all after it, to whatever its memory held.
    {"a knot of a B-spline curve (126) that is not a number", "PRO19800.igs",
     [](std::vector<std::string>& lines) { ChangeLine(lines, "126,1,1,1,0,1,0,", "0.,0.,1.,", "0.,0.,1(,"); },
     IW_ERR_GENERAL, 0, "",
     "IGES entity of type 126 at directory entry 15 holds a parameter that is not a number (parameter 9)"},
};

// Both reads of the file, the helper's and this process's, as text.
std::string BothReads(const std::string& path) {
    return "through the helper:\n" + Describe(ReadCadData(path)) + "in this process:\n" +
           Describe(ReadHere(path));
}

// Both reads of the file in a fresh process of this test program.
std::string BothReadsInAFreshProcess(const TempDir& dir, const std::string& path) {
    const std::string outcome = dir.File("outcome.txt");
    const std::string log = dir.File("child.log");
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=KitIgesDamagedFiles.DISABLED_*",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string file = std::string(kFileVariable) + "=" + path;
    const std::string out = std::string(kOutcomeVariable) + "=" + outcome;
    std::vector<char*> envp = {const_cast<char*>(file.c_str()), const_cast<char*>(out.c_str())};
    for (char** e = environ; *e != nullptr; ++e) {
        envp.push_back(*e);
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "the test program cannot be started again";
        return "";
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    const std::string text = Slurp(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    return Slurp(outcome);
}

} // namespace

// Run by BothReadsInAFreshProcess in a process of its own.
TEST(KitIgesDamagedFiles, DISABLED_ReadTheNamedFile) {
    const char* path = std::getenv(kFileVariable);
    const char* outcome = std::getenv(kOutcomeVariable);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(outcome, nullptr);
    std::ofstream(outcome, std::ios::binary) << BothReads(path);
}

TEST(KitIgesDamagedFiles, AreReadTheSameWayFreshAfterOtherReadsAndInThisProcess) {
    TempDir dir;
    for (const Damaged& damaged : kDamaged) {
        const std::string path = CorpusCopy(dir, damaged.corpus, "damaged.igs", damaged.change);

        const Outcome here = ReadHere(path);
        EXPECT_EQ(here.status, damaged.status) << damaged.name << ": " << here.report.reason;
        EXPECT_EQ(here.report.facesRead, damaged.facesRead) << damaged.name;
        EXPECT_EQ(here.report.reason, damaged.reason) << damaged.name;
        if (damaged.status == IW_SUCCESS) {
            ASSERT_EQ(here.breps.size(), 1u) << damaged.name;
            EXPECT_EQ(here.breps[0].rfind(std::to_string(damaged.facesRead) + " faces ", 0), 0u)
                << damaged.name << ": " << here.breps[0];
            EXPECT_NE(std::find(here.report.notices.begin(), here.report.notices.end(), damaged.notice),
                      here.report.notices.end())
                << damaged.name;
        } else {
            EXPECT_TRUE(here.breps.empty()) << damaged.name;
            // The kit's error report names the file.
            EXPECT_TRUE(here.lastError.ends_with(std::string(damaged.reason) + ": " + path))
                << damaged.name << ": " << here.lastError;
        }

        const std::string fresh = BothReadsInAFreshProcess(dir, path);
        // After the undamaged file, through the helper and in this process.
        const std::string undamaged = CorpusFile(damaged.corpus);
        ASSERT_EQ(ReadCadData(undamaged).status, IW_SUCCESS) << damaged.name;
        ASSERT_EQ(ReadHere(undamaged).status, IW_SUCCESS) << damaged.name;
        const std::string after = BothReads(path);
        EXPECT_EQ(fresh, after) << damaged.name;
        EXPECT_EQ(after, "through the helper:\n" + Describe(here) + "in this process:\n" + Describe(here))
            << damaged.name;
    }
}
