// The read that Read IGS makes translates in a helper process: a translator that crashes, runs too long
// or takes too much memory is a refusal with its reason, and the program reads on. What that read hands back
// is what the same read in this process makes.

#include "child_process.h"
#include "iges_reads.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kittest;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The corpus file read after a refusal: it reads whole, with every progress text.
void ExpectTheGoodFileReads(const std::string& after) {
    const Outcome good = ReadCadData(CorpusFile("bug33327.igs"));
    ASSERT_EQ(good.status, IW_SUCCESS) << after << ": " << good.report.reason;
    EXPECT_EQ(good.breps.size(), 5u) << after;
    EXPECT_EQ(good.report.facesRead, 41) << after;
    ASSERT_EQ(good.texts.size(), 101u) << after;
    EXPECT_EQ(good.texts.back(), "Reading IGES file: 100%\n") << after;
}

// A copy of the corpus file with one change, in the folder.
std::string Mutated(const TempDir& dir, const std::string& name,
                    const std::function<void(std::vector<std::string>&)>& change) {
    return CorpusCopy(dir, "bug33327.igs", name, change);
}

// The damaged copy on which the translator dies in IGESSolid_Shell::NbFaces: a shell record names a shell as
// its face.
void ShellNamingAShell(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        if (line.rfind("514,1,139,0;", 0) == 0) {
            line.replace(0, 12, "139,1,514,0;");
            return;
        }
    }
    FAIL() << "no shell record 514,1,139,0;";
}

// The children of this process that are alive or not yet reaped.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t command = line.rfind(')'); // pid (command) state ppid ...
        if (command == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(command + 1));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == ::getpid()) {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

// What the descriptors of the process lead to, by number.
std::map<int, std::string> Descriptors(pid_t pid) {
    std::map<int, std::string> descriptors;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::error_code error;
        descriptors[std::stoi(entry.path().filename().string())] =
            std::filesystem::read_symlink(entry.path(), error).string();
    }
    return descriptors;
}

// Whether the process has ended (gone, or a zombie that its new parent has not reaped yet).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const size_t command = line.rfind(')');
    return command != std::string::npos && line.size() > command + 2 && line[command + 2] == 'Z';
}

// The signal the program under test sends its own process group at the read's first progress text, and how
// often its handler saw it.
int g_groupSignal = 0;
volatile sig_atomic_t g_signalled = 0;

void OnSignal(int) {
    g_signalled = g_signalled + 1;
}

void SignalTheGroupOnce(char* text, void*) {
    if (g_signalled == 0 && std::string(text) == "Reading IGES file: 0%\n") {
        ::kill(0, g_groupSignal);
    }
}

std::string SocketName(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? "socket:[" + std::to_string(status.st_ino) + "]" : "";
}

} // namespace

// Reads in a row go through one helper, which holds none of the program's descriptors (its database file,
// its connections): a peer sees the program close its end while the helper lives. A crash ends that helper;
// the next read starts another.
TEST(KitIgesTranslatorFaults, ReadsInARowShareOneHelperThatHoldsNoDescriptorOfTheProgram) {
    TempDir dir;
    const std::string crashing = Mutated(dir, "damaged.igs", ShellNamingAShell);
    // Whatever helper an earlier read left ends here.
    ASSERT_TRUE(Contains(ReadCadData(crashing).report.reason, "The IGES translator crashed ("));
    ASSERT_TRUE(Children().empty());

    // Descriptors the program holds when the helper starts: a file and a connection.
    const std::string held = dir.File("database.sqlite");
    std::ofstream(held) << "held";
    const int file = ::open(held.c_str(), O_RDWR);
    int connection[2];
    ASSERT_GE(file, 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, connection), 0);
    const std::string ours = SocketName(connection[0]);

    const std::vector<std::string> series = {CorpusFile("bug33327.igs"), CorpusFile("bug25837_S.igs"),
                                             CorpusFile("bug33327.igs")};
    pid_t helper = -1;
    for (const std::string& path : series) {
        const Outcome read = ReadCadData(path);
        const Outcome here = ReadHere(path);
        EXPECT_EQ(read.status, IW_SUCCESS) << path << ": " << read.report.reason;
        EXPECT_EQ(read.breps, here.breps) << path;
        EXPECT_EQ(read.texts, here.texts) << path;
        const std::vector<pid_t> children = Children();
        ASSERT_EQ(children.size(), 1u) << path;
        if (helper == -1) {
            helper = children.front();
        }
        EXPECT_EQ(children.front(), helper) << path << " was read by another helper";
    }

    const std::map<int, std::string> descriptors = Descriptors(helper);
    int others = 0;
    for (const auto& [fd, target] : descriptors) {
        EXPECT_NE(target, held) << "descriptor " << fd;
        EXPECT_NE(target, ours) << "descriptor " << fd;
        others += fd > STDERR_FILENO ? 1 : 0;
    }
    EXPECT_EQ(others, 1) << "the helper holds more than its socket";
    EXPECT_EQ(descriptors.count(STDIN_FILENO) == 0 ? "" : descriptors.at(STDIN_FILENO), "/dev/null");
    ::close(connection[0]);
    pollfd peer{connection[1], POLLIN, 0};
    ASSERT_EQ(::poll(&peer, 1, 5000), 1) << "the peer does not see the program's close";
    char byte = 0;
    EXPECT_EQ(::read(connection[1], &byte, 1), 0);
    EXPECT_EQ(::kill(helper, 0), 0) << "the helper ended";
    ::close(connection[1]);
    ::close(file);

    const Outcome crashed = ReadCadData(crashing);
    EXPECT_TRUE(Contains(crashed.report.reason, "The IGES translator crashed (")) << crashed.report.reason;
    EXPECT_TRUE(Children().empty()) << "the crashed helper is not reaped";
    ExpectTheGoodFileReads("after a crash in a series");
    const std::vector<pid_t> after = Children();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front(), helper);
}

// A damaged copy of a real file on which OpenCASCADE's translator dereferences a null pointer.
TEST(KitIgesTranslatorFaults, ACrashOfTheTranslatorIsARefusalAndTheReadGoesOn) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> change;
    };
    const Case cases[] = {
        {"a shell naming a face that is a shell (dies in IGESSolid_Shell::NbFaces)", ShellNamingAShell},
    };
    for (const Case& c : cases) {
        const std::string path = Mutated(dir, "damaged.igs", c.change);
        const Outcome refused = ReadCadData(path);
        EXPECT_EQ(refused.status, IW_ERR_GENERAL) << c.name;
        EXPECT_TRUE(Contains(refused.report.reason, "The IGES translator crashed ("))
            << c.name << ": " << refused.report.reason;
        EXPECT_TRUE(refused.breps.empty()) << c.name;
        // The progress of the read up to the crash, every text of it, then the kit's error report naming the
        // file.
        ASSERT_GE(refused.texts.size(), 2u) << c.name;
        for (size_t text = 0; text + 1 < refused.texts.size(); ++text) {
            EXPECT_EQ(refused.texts[text], "Reading IGES file: " + std::to_string(text) + "%\n") << c.name;
        }
        EXPECT_TRUE(Contains(refused.texts.back(), refused.report.reason + ": " + path)) << c.name;
        EXPECT_EQ(refused.lastError + "\n", refused.texts.back()) << c.name;
        ExpectTheGoodFileReads(c.name);
    }
}

TEST(KitIgesTranslatorFaults, ATranslationPastItsTimeIsARefusal) {
    IwIgesLimits limits;
    limits.seconds = 0.002; // OpenCASCADE alone takes about 150 ms on this file
    const Outcome refused = ReadCadData(CorpusFile("bug22869_Spring.igs"), limits);
    EXPECT_EQ(refused.status, IW_ERR_GENERAL);
    EXPECT_EQ(refused.report.reason, "The IGES translation took longer than 0.002 s");
    EXPECT_TRUE(refused.breps.empty());
    ExpectTheGoodFileReads("after the time limit");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// (The sanitizers' allocators reserve their memory up front, so that an address-space bound does not hold
// them.)
TEST(KitIgesTranslatorFaults, ATranslationPastItsMemoryIsARefusal) {
    IwIgesLimits limits;
    limits.memoryBytes = 0;
    const Outcome refused = ReadCadData(CorpusFile("bug22869_Spring.igs"), limits);
    // The allocation that fails is the kit's or the translator's, as the heap the child starts with allows;
    // the translator does not always survive its own (it goes on with a null pointer).
    EXPECT_NE(refused.status, IW_SUCCESS);
    EXPECT_TRUE(refused.report.reason == "Out of memory" ||
                Contains(refused.report.reason, "malloc failed") ||
                Contains(refused.report.reason, "The IGES translator crashed ("))
        << refused.report.reason;
    EXPECT_TRUE(refused.breps.empty());
    ExpectTheGoodFileReads("after the memory limit");
}
#endif

// What the read in the helper hands back is what the same read makes in this process, texts included: every
// IGES file of the corpus and of the test data, a file that is no IGES file and one that is missing.
TEST(KitIgesTranslatorFaults, TheHelpersReadIsTheReadOfThisProcess) {
    TempDir dir;
    std::vector<std::string> files;
    for (const std::string folder : {"tests/kit/iges-corpus", "tests/kit/data"}) {
        for (const auto& entry : std::filesystem::directory_iterator(test_support::SourcePath(folder))) {
            if (entry.path().extension() == ".igs") {
                files.push_back(entry.path().string());
            }
        }
    }
    ASSERT_GE(files.size(), 25u);
    files.push_back(dir.File("text.igs"));
    std::ofstream(files.back()) << "not an IGES file\n";
    files.push_back(dir.File("missing.igs"));
    for (const std::string& file : files) {
        const Outcome helper = ReadCadData(file);
        const Outcome here = ReadHere(file);
        EXPECT_EQ(helper.status, here.status) << file;
        EXPECT_EQ(helper.report.reason, here.report.reason) << file;
        EXPECT_EQ(helper.report.notices, here.report.notices) << file;
        EXPECT_EQ(helper.report.facesFound, here.report.facesFound) << file;
        EXPECT_EQ(helper.report.facesRead, here.report.facesRead) << file;
        EXPECT_EQ(helper.texts, here.texts) << file;
        EXPECT_EQ(helper.lastError, here.lastError) << file;
        EXPECT_EQ(helper.breps, here.breps) << file;
        EXPECT_EQ(helper.surfaces, here.surfaces) << file;
        EXPECT_EQ(helper.objects, here.objects) << file;
    }
}

// An interrupt, quit or stop from the keyboard or a hang-up of the terminal signals the program's whole
// process group while a file is read: the program handles the signal as it does (here it counts it), and the
// read goes on to its result instead of being refused as a crash of the translator. When the program ends,
// its helper ends too.
TEST(KitIgesTranslatorFaults, TheTerminalsSignalsAreLeftToTheProgram) {
    TempDir dir;
    const std::string path = CorpusFile("bug22869_Spring.igs"); // OpenCASCADE alone takes about 150 ms
    const Outcome here = ReadHere(path);
    ASSERT_EQ(here.status, IW_SUCCESS);
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP}) {
        const std::string name = ::strsignal(signal);
        const std::string helperFile = dir.File("helper-" + std::to_string(signal));
        // The program: a process group of its own, as a shell starts a job, with its own handler.
        const int code = RunInChild([&] {
            ::setpgid(0, 0);
            std::signal(signal, OnSignal);
            g_groupSignal = signal;
            IwContext context;
            KitLists lists;
            IwIgesReport report;
            iwgfx_SetDebugPrintCallBack(&SignalTheGroupOnce, nullptr);
            const IwStatus status =
                iwiges_ReadCadData(context, path.c_str(), lists.surfaces, lists.breps, report);
            iwgfx_SetDebugPrintCallBack(nullptr, nullptr);
            const std::vector<pid_t> children = Children();
            std::ofstream(helperFile) << (children.size() == 1 ? children.front() : 0);
            if (g_signalled != 1) {
                return 10;
            }
            if (status != IW_SUCCESS) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), report.reason.c_str());
                return 11;
            }
            return static_cast<size_t>(lists.breps.GetSize()) == here.breps.size() ? 0 : 12;
        });
        EXPECT_EQ(code, 0) << name
                           << (code == 10   ? ": the program did not see its signal"
                               : code == 11 ? ": the read was refused"
                                            : "");
        // The helper that served the read ends with the program.
        pid_t helper = 0;
        std::ifstream(helperFile) >> helper;
        ASSERT_GT(helper, 0) << name << ": no helper after the read";
        for (int wait = 0; wait < 500 && !Ended(helper); ++wait) {
            ::usleep(10000);
        }
        EXPECT_TRUE(Ended(helper)) << name << ": the helper outlived the program";
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A read that leaves the helper holding more than it may keep ends that helper, so that what the program
// holds returns; ordinary reads go on in the same helper. (The sanitizers' allocators, which keep what is
// freed on purpose, do not tell what they hold.)
TEST(KitIgesTranslatorFaults, AHelperThatAReadGrewIsRetired) {
    ASSERT_EQ(ReadCadData(CorpusFile("bug24012_face.igs")).status, IW_SUCCESS);
    const std::vector<pid_t> first = Children();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(ReadCadData(CorpusFile("bug25837_S.igs")).status, IW_SUCCESS);
    EXPECT_EQ(Children(), first) << "an ordinary read retired the helper";

    // The large file grows the helper by several megabytes.
    IwIgesLimits limits;
    limits.keptBytes = 1 << 20;
    const Outcome grown = ReadCadData(CorpusFile("bug22869_Spring.igs"), limits);
    EXPECT_EQ(grown.status, IW_SUCCESS) << grown.report.reason;
    EXPECT_EQ(grown.breps, ReadHere(CorpusFile("bug22869_Spring.igs")).breps);
    EXPECT_TRUE(Children().empty()) << "the grown helper still serves";
    EXPECT_TRUE(Ended(first.front()));

    ExpectTheGoodFileReads("after a helper was retired");
    const std::vector<pid_t> next = Children();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NE(next.front(), first.front());
}
#endif
