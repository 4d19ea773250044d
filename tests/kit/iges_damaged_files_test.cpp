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

// Replaces from by to in the parameters (the first 64 columns) of the first line that starts with prefix,
// keeping the columns after them in place.
std::function<void(std::vector<std::string>&)> ChangeParameters(std::string prefix, std::string from,
                                                                std::string to) {
    return [=](std::vector<std::string>& lines) {
        for (std::string& line : lines) {
            std::string parameters = line.substr(0, 64);
            const size_t at = parameters.find(from);
            if (line.size() < 72 || line.rfind(prefix, 0) != 0 || at == std::string::npos) {
                continue;
            }
            parameters.replace(at, from.size(), to);
            parameters.erase(parameters.find_last_not_of(' ') + 1);
            ASSERT_LE(parameters.size(), 64u) << prefix;
            line = parameters + std::string(64 - parameters.size(), ' ') + line.substr(64);
            return;
        }
        FAIL() << "no line " << prefix << "... with " << from;
    };
}

constexpr const char* kHuge = "99999999";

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

// A count far beyond the parameters that follow it: the translator would read that many list items, for
// minutes and gigabytes, before it failed.
const Damaged kCountsBeyondTheirLists[] = {
    {"the curves of a boundary (141)", "UKI60998.igs",
     ChangeParameters("141,0,1,15,4,19,", "141,0,1,15,4,", std::string("141,0,1,15,") + kHuge + ","),
     IW_ERR_GENERAL, 0, "",
     "IGES entity of type 141 at directory entry 23 holds fewer parameters than its count requires "
     "(parameter "
     "4)"},
    {"the parameter-space curves of a boundary's curve (141)", "UKI60998.igs",
     ChangeParameters("141,0,1,1,1,5,1,0;", "5,1,0;", std::string("5,1,") + kHuge + ";"), IW_ERR_GENERAL, 0,
     "",
     "IGES entity of type 141 at directory entry 7 holds fewer parameters than its count requires (parameter "
     "7)"},
    {"the boundaries of a bounded surface (143)", "UKI60998.igs",
     ChangeParameters("143,0,15,1,23;", "15,1,", std::string("15,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 143 at directory entry 25 holds fewer parameters than its count requires "
     "(parameter "
     "3)"},
    {"the curves of a composite curve (102)", "PRO19800.igs",
     ChangeParameters("102,3,13,", "102,3,", std::string("102,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 102 at directory entry 11 holds fewer parameters than its count requires "
     "(parameter "
     "1)"},
    {"the segments of a parametric spline curve (112)", "OCC131-1.igs",
     ChangeParameters("112,3,0,3,1,0.,1.,9.9", "112,3,0,3,1,", std::string("112,3,0,3,") + kHuge + ","),
     IW_ERR_GENERAL, 0, "",
     "IGES entity of type 112 at directory entry 9 holds fewer parameters than its count requires (parameter "
     "4)"},
    {"the inner boundaries of a trimmed surface (144)", "PRO19800.igs",
     ChangeParameters("144,3,1,0,9;", "1,0,9", std::string("1,") + kHuge + ",9"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 144 at directory entry 1 holds fewer parameters than its count requires (parameter "
     "3)"},
    {"the void shells of a solid (186)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("186,41,1,0;", "1,0;", std::string("1,") + kHuge + ";"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 186 at directory entry 43 holds fewer parameters than its count requires "
     "(parameter "
     "3)"},
    {"the entities of a subfigure (308)", "bug33327.igs",
     ChangeParameters("308,0,0H,1,45;", "0H,1,", std::string("0H,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 308 at directory entry 47 holds fewer parameters than its count requires "
     "(parameter "
     "3)"},
    {"the members of a group (402)", "bug23171_tube_surf.igs",
     ChangeParameters("402,2,3,35;", "402,2,", std::string("402,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 402 at directory entry 1 holds fewer parameters than its count requires (parameter "
     "1)"},
    {"the values of a property (406)", "PRO20359-L5.igs",
     ChangeParameters("406,2,1,1,0,0;", "406,2,", std::string("406,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 406 at directory entry 5 holds fewer parameters than its count requires (parameter "
     "1)"},
    {"the vertices of a vertex list (502)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("502,2,", "502,2,", std::string("502,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 502 at directory entry 3 holds fewer parameters than its count requires (parameter "
     "1)"},
    {"the edges of an edge list (504)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("504,3,", "504,3,", std::string("504,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 504 at directory entry 7 holds fewer parameters than its count requires (parameter "
     "1)"},
    {"the edges of a loop (508)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("508,1,0,7,3,", "508,1,", std::string("508,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 508 at directory entry 29 holds fewer parameters than its count requires "
     "(parameter "
     "1)"},
    {"the parameter-space curves of a loop's edge (508)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("508,1,0,7,3,", "7,3,0,1,0,", std::string("7,3,0,") + kHuge + ",0,"), IW_ERR_GENERAL, 0,
     "",
     "IGES entity of type 508 at directory entry 29 holds fewer parameters than its count requires "
     "(parameter "
     "6)"},
    {"the loops of a face (510)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("510,1,1,1,21;", "510,1,1,", std::string("510,1,") + kHuge + ","), IW_ERR_GENERAL, 0,
     "",
     "IGES entity of type 510 at directory entry 23 holds fewer parameters than its count requires "
     "(parameter "
     "2)"},
    {"the faces of a shell (514)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("514,3,", "514,3,", std::string("514,") + kHuge + ","), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 514 at directory entry 41 holds fewer parameters than its count requires "
     "(parameter "
     "1)"},
    // The translator died on it in its reader of loops.
    {"columns 41-48 and 49-56 of a loop's parameter record swapped", "bug33327.igs",
     [](std::vector<std::string>& lines) {
         for (std::string& line : lines) {
             if (line.rfind("508,", 0) == 0 && line.size() >= 72) {
                 const std::string first = line.substr(40, 8);
                 line.replace(40, 8, line.substr(48, 8));
                 line.replace(48, 8, first);
                 return;
             }
         }
         FAIL() << "no loop (508) parameter record";
     },
     IW_ERR_GENERAL, 0, "",
     "IGES entity of type 508 at directory entry 39 holds fewer parameters than its count requires "
     "(parameter "
     "38)"},
};

// A parameter that is no number where the translator reads one: it would leave that value to whatever its
// memory held, and the answer to chance.
const Damaged kNotNumbers[] = {
    {"a vertex's coordinate (502)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("502,2,", "-75.0D0", "-7X.0D0"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 502 at directory entry 3 holds a parameter that is not a number (parameter 3)"},
    {"an edge's start vertex (504)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("504,3,", "5,3,1,", "5,3,X,"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 504 at directory entry 7 holds a parameter that is not an integer (parameter 4)"},
    {"a loop's edge index (508)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("508,4,0,7,1,", "508,4,0,7,1,", "508,4,0,7,X,"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 508 at directory entry 21 holds a parameter that is not an integer (parameter 4)"},
    {"a face's outer-loop flag (510)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("510,1,1,1,21;", "1,1,1,", "1,1,X,"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 510 at directory entry 23 holds a parameter that is not an integer (parameter 3)"},
    {"a shell's face orientation (514)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("514,3,", "514,3,23,1,", "514,3,23,X,"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 514 at directory entry 41 holds a parameter that is not an integer (parameter 3)"},
    {"a solid's shell orientation (186)", "OCC8842_cylinder_Ideas.igs",
     ChangeParameters("186,41,1,0;", "41,1,", "41,X,"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 186 at directory entry 43 holds a parameter that is not an integer (parameter 2)"},
    {"a line's end point (110)", "PRO19800.igs",
     ChangeParameters("110,-1.23793E+03,", "-232.194", "-232.1X4"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 110 at directory entry 5 holds a parameter that is not a number (parameter 2)"},
    {"a plane's coefficient (108)", "UKI60998.igs",
     ChangeParameters("108,0.70710678,", "108,0.70710678,0.0,", "108,0.70710678,O.0,"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 108 at directory entry 1 holds a parameter that is not a number (parameter 2)"},
    {"a composite curve's member (102)", "PRO19800.igs", ChangeParameters("102,3,13,", "13,15,", "13,1.5,"),
     IW_ERR_GENERAL, 0, "",
     "IGES entity of type 102 at directory entry 11 holds a parameter that is not an integer (parameter 3)"},
    {"a curve on a surface's curve (142)", "PRO19800.igs",
     ChangeParameters("142,0,3,0,11,", "0,11,", "0,1X,"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 142 at directory entry 9 holds a parameter that is not an integer (parameter 4)"},
    {"a trimmed surface's outer boundary (144)", "PRO19800.igs",
     ChangeParameters("144,3,1,0,9;", "0,9;", "0,X;"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 144 at directory entry 1 holds a parameter that is not an integer (parameter 4)"},
    {"a boundary's curve sense (141)", "UKI60998.igs",
     ChangeParameters("141,0,1,1,1,5,1,0;", "5,1,0;", "5,X,0;"), IW_ERR_GENERAL, 0, "",
     "IGES entity of type 141 at directory entry 7 holds a parameter that is not an integer (parameter 6)"},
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

namespace {

template <size_t N>
void ExpectReadTheSameWayFreshAfterTheirOriginalAndInThisProcess(const Damaged (&table)[N]) {
    TempDir dir;
    for (const Damaged& damaged : table) {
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

} // namespace

TEST(KitIgesDamagedFiles, AreReadTheSameWayFreshAfterOtherReadsAndInThisProcess) {
    ExpectReadTheSameWayFreshAfterTheirOriginalAndInThisProcess(kDamaged);
}

TEST(KitIgesDamagedFiles, CountsBeyondTheirListsAreRefusedTheSameWayEverywhere) {
    ExpectReadTheSameWayFreshAfterTheirOriginalAndInThisProcess(kCountsBeyondTheirLists);
}

TEST(KitIgesDamagedFiles, ParametersThatAreNoNumbersAreRefusedTheSameWayEverywhere) {
    ExpectReadTheSameWayFreshAfterTheirOriginalAndInThisProcess(kNotNumbers);
}
