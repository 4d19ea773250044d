// The bitmap view's commands on the document that need no widget: files written whole or not at all,
// the distribution plot's files and script, and the fiducial list in the log.
#include "DocumentFixture.h"

#include "document/AtomicFile.h"
#include "document/DistributionPlot.h"

#include "support/RunProgram.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/ScopeExit.h"
#include "imaging/Dib.h"

#include <csignal>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace document_test {
namespace {

class SensorImageCommandsTest : public DocumentTest {
protected:
    // The names in the test's folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void WriteText(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

// A write that completes replaces the file and keeps its mode; one that gives up or throws leaves the
// earlier file, and no temporary file stays behind either way.
TEST_F(SensorImageCommandsTest, FilesAreReplacedWholeOrNotAtAll) {
    const fs::path target = home / "image.bmp";
    WriteText(target, "earlier");
    ::chmod(target.c_str(), 0640);
    const auto write = [](const char* text) {
        return [text](CFile& file) {
            file.Write(text, static_cast<UINT>(std::strlen(text)));
            return true;
        };
    };
    struct Case {
        const char* name;
        std::function<bool(CFile&)> writer;
        bool replaced;
    };
    const Case cases[] = {
        {"gives up",
         [](CFile& file) {
             file.Write("half", 4);
             return false;
         },
         false},
        {"throws",
         [](CFile& file) -> bool {
             file.Write("half", 4);
             throw std::runtime_error("disk gone");
         },
         false},
        {"completes", write("new content"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool result = false;
        try {
            result = document::WriteFileAtomically(target.c_str(), c.writer);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(result, c.replaced);
        EXPECT_EQ(ReadText(target), c.replaced ? "new content" : "earlier");
        EXPECT_EQ(Files(), std::vector<std::string>{"image.bmp"});
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A folder that does not exist is an error, not a silent no-op.
    EXPECT_THROW(document::WriteFileAtomically((home / "none" / "x.bmp").c_str(), write("x")),
                 CFileException);
}

// A save killed midway leaves its temporary file behind; the next save of that file removes it. A save
// that is still running in another process keeps its temporary file and completes.
TEST_F(SensorImageCommandsTest, TemporaryFilesOfKilledSavesGoAtTheNextSave) {
    const fs::path target = home / "shift.htm";
    WriteText(target, "earlier");
    WriteText(home / "other.htm.saving-abcdef", "another file's");
    const auto saveIn = [&](int readFrom) {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                document::WriteFileAtomically(target.c_str(), [readFrom](CFile& file) {
                    file.Write("half", 4);
                    char go = 0;
                    if (readFrom < 0 || ::read(readFrom, &go, 1) != 1)
                        ::raise(SIGKILL); // killed midway
                    file.Write(" and whole", 10);
                    return true;
                });
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        return child;
    };
    const auto temporaries = [&] {
        std::vector<std::string> names;
        for (const std::string& name : Files())
            if (name.rfind("shift.htm.saving-", 0) == 0)
                names.push_back(name);
        return names;
    };
    const auto waitFor = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 500 && !condition(); ++i)
            ::usleep(10000);
        return condition();
    };

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t running = saveIn(go[0]);
    ASSERT_GT(running, 0);
    const afx::ScopeExit stopRunning([&] {
        ::kill(running, SIGKILL);
        ::waitpid(running, nullptr, 0);
        ::close(go[0]);
        ::close(go[1]);
    });
    ASSERT_TRUE(waitFor([&] { return temporaries().size() == 1; }));
    const std::string runningTemporary = temporaries()[0];

    const pid_t killed = saveIn(-1);
    ASSERT_GT(killed, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = temporaries();
    ASSERT_EQ(left.size(), 2u) << "a running save's file is kept";
    left.erase(std::find(left.begin(), left.end(), runningTemporary));
    EXPECT_EQ(ReadText(home / left[0]), "half");
    EXPECT_EQ(ReadText(target), "earlier");

    EXPECT_TRUE(document::WriteFileAtomically(target.c_str(), [](CFile& file) {
        file.Write("new", 3);
        return true;
    }));
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(temporaries(), std::vector<std::string>{runningTemporary}) << "the killed save's file is gone";
    EXPECT_TRUE(fs::exists(home / "other.htm.saving-abcdef"));

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    for (int i = 0; i < 500 && !temporaries().empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(ReadText(target), "half and whole") << "the running save completed";
    EXPECT_TRUE(temporaries().empty());
}

// The script plots the DAT window's neighbourhood from the counts file into a PNG file. Paths are
// single-quoted gnuplot strings: a quote is doubled, a line end is joined in as an escape, and a path
// that does not start with '/' starts with "./", so that it never reads as a pipe or a special file.
TEST_F(SensorImageCommandsTest, DistributionPlotScript) {
    EXPECT_EQ(document::DistributionPlotScript(1000, 3000, "/plant/cnt.txt", "/plant/gplot.png").str(),
              "set terminal png size 800,600\n"
              "set output '/plant/gplot.png'\n"
              "set xtics (1000, 3000)\n"
              "plot [920:3080] '/plant/cnt.txt'\n");
    const struct {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/a'b\\c\"d`e`$(f)@g/cnt.txt", "'/a''b\\c\"d`e`$(f)@g/cnt.txt'"},
        {"/a\nb\r/cnt.txt", "'/a'.\"\\n\".'b'.\"\\r\".'/cnt.txt'"},
        {"<ls", "'./<ls'"},
        {"|lpr", "'./|lpr'"},
        {"-", "'./-'"},
        {"", "'./'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(document::DistributionPlotScript(5, 9, c.path, "/p.png").str(),
                  std::string("set terminal png size 800,600\nset output '/p.png'\nset xtics (5, 9)\n"
                              "plot [-75:89] ") +
                      c.quoted + "\n");
    }
}

// gnuplot, started as the bitmap view starts it, draws the plot in a start-up folder whose name holds
// its command, macro and quote syntax and line ends, and runs nothing of that name.
TEST_F(SensorImageCommandsTest, GnuplotRunsNothingOfTheFolderName) {
    const std::string gnuplot = test_support::FindOnPath("gnuplot");
    if (gnuplot.empty())
        GTEST_SKIP() << "gnuplot is not installed";
    // No backslash: the program reads it as a folder separator.
    const std::string name = "plant `touch backquoted` $(touch dollar) @macro \"double\" 'single'\n"
                             "!touch bang\nsystem 'touch system'\r\n";
    const fs::path folder = home / name;
    fs::create_directory(folder);
    imaging::CDib image(300, 200, 8);
    image.datLow = 1000;
    image.datHigh = 3000;
    image.histogram[1500] = 777;
    const auto plot = document::WriteDistributionPlot(image, folder.c_str());
    ASSERT_TRUE(plot.has_value());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the view runs it: in the script's folder, with the script as the only argument.
        if (::chdir(folder.c_str()) == 0)
            ::execl(gnuplot.c_str(), gnuplot.c_str(), plot->scriptPath.GetString(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::vector<std::string> inFolder;
    for (const auto& entry : fs::directory_iterator(folder))
        inFolder.push_back(entry.path().filename().string());
    std::sort(inFolder.begin(), inFolder.end());
    EXPECT_EQ(inFolder, (std::vector<std::string>{"cnt.txt", "gplot.png", "gplot.txt"})) << "no command ran";
    EXPECT_EQ(Files(), std::vector<std::string>{name});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadText(folder / "gplot.png").rfind("\x89PNG", 0), 0u);
}

TEST_F(SensorImageCommandsTest, DistributionPlotFilesOnlyForAnImageReadFromDat) {
    imaging::CDib image(300, 200, 8);
    EXPECT_FALSE(document::WriteDistributionPlot(image, home.c_str()).has_value());
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"This tool only works if you have read a DAT file into \n"
                                       "this bitmap window while in the current Varnolux session\n"});
    EXPECT_TRUE(Files().empty());

    image.datLow = 1000;
    image.datHigh = 3000;
    image.histogram[0] = 3;
    image.histogram[1500] = 777;
    image.histogram[4095] = 9;
    const auto plot = document::WriteDistributionPlot(image, home.c_str());
    ASSERT_TRUE(plot.has_value());
    EXPECT_EQ(plot->caption.str(), "95% of the DAT file data falls within this range: 1000 3000");
    EXPECT_EQ(plot->scriptPath.str(), (home / "gplot.txt").string());
    EXPECT_EQ(
        ReadText(home / "gplot.txt"),
        document::DistributionPlotScript(1000, 3000, (home / "cnt.txt").c_str(), (home / "gplot.png").c_str())
            .str());
    const std::string counts = ReadText(home / "cnt.txt");
    EXPECT_EQ(std::count(counts.begin(), counts.end(), '\n'), 4096);
    EXPECT_EQ(counts.substr(0, 8), "0 3\n1 0\n");
    EXPECT_NE(counts.find("\n1500 777\n"), std::string::npos);
    EXPECT_EQ(counts.substr(counts.size() - 7), "4095 9\n");
}

TEST_F(SensorImageCommandsTest, ListsFiducialsButNotDefectRegions) {
    CVarnoluxDoc doc;
    const int start = doc.LogRing.writeIndex;
    doc.ListFiducials();
    EXPECT_EQ(LogLines(doc, start), std::vector<std::string>{"There are no fiducials to list."});

    auto* region = new CFeducialInfo(10, 10, 1, 2, 12, 13);
    region->roiType = 1;
    doc.FiducialLists[0].Add(region);
    doc.FiducialLists[2].Add(new CFeducialInfo(30, 20, 40, 129, 71, 150));
    const int next = doc.LogRing.writeIndex;
    doc.ListFiducials();
    EXPECT_EQ(LogLines(doc, next), std::vector<std::string>{"There is feducial number 0 on sensor image 2 \n"
                                                            "   location x = 40  y = 129\n"
                                                            "   size x = 30  y = 20"});
}

} // namespace
} // namespace document_test
