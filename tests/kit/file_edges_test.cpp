// The kit's files at their edges: a part with a brep written to a full disk, a file name that names no
// regular file, a table counted beyond what its file can hold, attribute values that the text form cannot
// carry, and a write that fails over an earlier file.

#include "child_process.h"
#include "kit_test_support.h"
#include "support/CommaDecimalLocale.h"

#include "kit/IwBrepData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace kittest;

namespace {

// The golden one-face brep, built from its B-rep data file.
struct OneFaceBrepPart {
    IwContext context;
    KitLists lists;
    OneFaceBrepPart() {
        IwBrepData* data = nullptr;
        EXPECT_EQ(
            IwBrepData::ReadFromFile(context, DataFile("one_face.brep.txt").c_str(), data, IwFileType_Text),
            IW_SUCCESS);
        std::unique_ptr<IwBrepData> owned(data);
        auto brep = std::make_unique<IwBrep>(context);
        if (owned && brep->MakeTopologyFromData(*owned) == IW_SUCCESS) {
            lists.breps.Add(brep.release());
        }
    }
};

const char* TypeName(IwFileType type) {
    return type == IwFileType_Text ? "text" : "binary";
}

// 0 where reading the text B-rep data file at path ends in status with the reason why, else 1.
int ReadsAsRefused(const std::string& path, IwStatus status, const std::string& why) {
    IwContext context;
    IwBrepData* data = nullptr;
    std::string reason;
    const IwStatus read = IwBrepData::ReadFromFile(context, path.c_str(), data, IwFileType_Text,
                                                   IW_FILE_VERSION_INITIAL, nullptr, &reason);
    delete data;
    return read == status && reason == why ? 0 : 1;
}

} // namespace

using KitFullDisk = test_support::LocaleTest;

// The brep's own writer flushes into the part writer's stream: on a full disk that flush fails, and the
// part writer ends with the failure's status instead of ending the process.
TEST_P(KitFullDisk, APartWithABrepFailsWithItsStatus) {
    ASSERT_TRUE(std::ifstream("/dev/full").good()) << "no /dev/full";
    OneFaceBrepPart part;
    ASSERT_EQ(part.lists.breps.GetSize(), 1);
    IwTA<long> trees;
    trees.Add(0);
    TempDir dir;
    DebugCapture quiet;
    for (IwFileType type : {IwFileType_Text, IwFileType_Binary}) {
        const auto write = [&](const std::string& path) {
            return IwBrepData::WritePartToFile(path.c_str(), part.lists.curves, part.lists.surfaces, trees,
                                               part.lists.breps, type);
        };
        EXPECT_EQ(RunInChild([&] { return write("/dev/full") == IW_ERR_GENERAL ? 0 : 1; }), 0)
            << TypeName(type) << " (" << kChildDied << " died, " << kChildThrew << " threw)";
        // The same part on a disk with room reads back.
        const std::string path = dir.File(std::string("part.") + TypeName(type));
        ASSERT_EQ(write(path), IW_SUCCESS) << TypeName(type);
        IwContext context;
        KitLists back;
        IwTA<long> backTrees;
        ASSERT_EQ(IwBrepData::ReadPartFromFile(context, path.c_str(), back.curves, back.surfaces, backTrees,
                                               back.breps, type),
                  IW_SUCCESS)
            << TypeName(type);
        ASSERT_EQ(back.breps.GetSize(), 1);
        EXPECT_TRUE(back.breps[0]->GetTables() == part.lists.breps[0]->GetTables()) << TypeName(type);
    }
}

VARNOLUX_IN_BOTH_LOCALES(KitFullDisk);

// A FIFO without a writer would hold the open for ever; each read runs in a child that a hang cannot stop.
TEST(KitFileEdges, ANameOfNoRegularFileIsRefusedWithItsReason) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.brep.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    DebugCapture quiet;
    for (const std::string& path : {fifo, dir.Path().string()}) {
        const int brepData =
            RunInChild([&] { return ReadsAsRefused(path, IW_ERR_FILE_OPEN, "it is not a regular file"); },
                       {std::chrono::seconds(10)});
        EXPECT_EQ(brepData, 0) << path << " (" << kChildTimedOut << " hung)";
        const int part = RunInChild(
            [&] {
                IwContext context;
                KitLists lists;
                IwTA<long> trees;
                return IwBrepData::ReadPartFromFile(context, path.c_str(), lists.curves, lists.surfaces,
                                                    trees, lists.breps, IwFileType_Binary) == IW_ERR_FILE_OPEN
                           ? 0
                           : 1;
            },
            {std::chrono::seconds(10)});
        EXPECT_EQ(part, 0) << path << " (" << kChildTimedOut << " hung)";
    }
    // A missing file keeps the system's reason.
    IwContext context;
    IwBrepData* data = nullptr;
    std::string why;
    EXPECT_EQ(IwBrepData::ReadFromFile(context, dir.File("missing").c_str(), data, IwFileType_Text,
                                       IW_FILE_VERSION_INITIAL, nullptr, &why),
              IW_ERR_FILE_OPEN);
    EXPECT_EQ(why, "it cannot be opened (No such file or directory)");
}

// 20 MB of edgeuse rows counted as 10 million: sized for the count, the table took more than a gigabyte
// before its first row was read.
TEST(KitFileEdges, ATableCountedBeyondWhatTheFileHoldsIsRefusedWithinAMemoryBound) {
    std::string text = Slurp(DataFile("one_face.brep.txt"));
    const size_t count = text.find("4 Edgeuses In Brep");
    ASSERT_NE(count, std::string::npos);
    text.replace(count, 1, "10000000");
    const std::string row = "3 0 3 0 1 3 0 -3\n";
    const size_t rows = text.find(row) + row.size();
    std::string filler;
    filler.reserve(21 << 20);
    while (filler.size() < (20u << 20)) {
        filler += row;
    }
    text.insert(rows, filler);
    TempDir dir;
    const std::string path = dir.File("counted.brep.txt");
    std::ofstream(path, std::ios::binary) << text;
    DebugCapture quiet;
    const int outcome = RunInChild(
        [&] {
            return ReadsAsRefused(path, IW_ERR_GENERAL,
                                  "Corrupt file - Edgeuse Data count is negative or beyond the data");
        },
        {std::chrono::seconds(60), 512u << 20});
    EXPECT_EQ(outcome, 0) << "(" << kChildOutOfMemory << " out of memory)";
}

// The text form writes numbers only; a part whose attribute holds a NaN or an infinity is not written as
// text (its reader would refuse the words), while the binary form carries the values bit for bit.
TEST(KitFileEdges, AttributeValuesTheTextFormCannotCarryFailTheTextWrite) {
    OneFaceBrepPart part;
    ASSERT_EQ(part.lists.breps.GetSize(), 1);
    IwTA<long> trees;
    TempDir dir;
    DebugCapture quiet;
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        IwAttribute* mark = IwAttribute::CreateAttribute(part.context, 42, 3, {}, {0.5, odd}, {});
        part.lists.breps[0]->AddAttribute(mark);
        const std::string text = dir.File("odd.txt");
        EXPECT_EQ(IwBrepData::WritePartToFile(text.c_str(), part.lists.curves, part.lists.surfaces, trees,
                                              part.lists.breps, IwFileType_Text),
                  IW_ERR_GENERAL)
            << odd;
        PartReadBack back;
        ASSERT_NO_FATAL_FAILURE(
            WriteAndReadPart(dir.File("odd.bin"), part.lists, trees, IwFileType_Binary, back));
        ASSERT_EQ(back.read.breps.GetSize(), 1);
        ASSERT_EQ(back.read.breps[0]->GetAttributes().size(), 1u);
        const std::vector<double>& values = back.read.breps[0]->GetAttributes()[0]->GetDoubleElements();
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(std::memcmp(&values[1], &odd, sizeof odd), 0) << odd;
        part.lists.breps[0]->RemoveAttribute(mark);
    }
}

// A write to a FIFO that no process reads would hold the open for ever, as a read would; each write runs in a
// child that a hang cannot stop. Neither a folder nor no name at all is a file to write.
TEST(KitFileEdges, AWriteToANameOfNoFileToReplaceIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.part");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::string link = dir.File("link.part");
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0) << std::strerror(errno);
    OneFaceBrepPart part;
    ASSERT_EQ(part.lists.breps.GetSize(), 1);
    IwTA<long> trees;
    DebugCapture quiet;
    struct Case {
        std::string path;
        const char* why;
    } const cases[] = {
        {fifo, "it is a FIFO that no process reads"},
        {link, "it is a FIFO that no process reads"},
        {dir.Path().string(), "it cannot be opened (Is a directory)"},
        {"", "it cannot be opened (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const auto refused = [&](const std::function<IwStatus()>& write, const std::string& report) {
            iwos_ClearLastErrorMessage();
            const std::string error = write() == IW_ERR_FILE_OPEN ? iwos_GetLastErrorMessage() : "";
            return error.ends_with(report + ": " + c.path + ": " + c.why) ? 0 : 1;
        };
        for (IwFileType type : {IwFileType_Text, IwFileType_Binary}) {
            const int partFile = RunInChild(
                [&] {
                    return refused(
                        [&] {
                            return IwBrepData::WritePartToFile(c.path.c_str(), part.lists.curves,
                                                               part.lists.surfaces, trees, part.lists.breps,
                                                               type);
                        },
                        "Cannot open IW part file");
                },
                {std::chrono::seconds(10)});
            EXPECT_EQ(partFile, 0) << c.path << ", " << TypeName(type) << " (" << kChildTimedOut << " hung)";
            const int brepData = RunInChild(
                [&] {
                    IwBrepData data(part.context, 1);
                    if (data.FromBrep(*part.lists.breps[0], nullptr) != IW_SUCCESS) {
                        return 2;
                    }
                    return refused([&] { return data.WriteToFile(c.path.c_str(), type); },
                                   "Cannot open B-rep data file");
                },
                {std::chrono::seconds(10)});
            EXPECT_EQ(brepData, 0) << c.path << ", " << TypeName(type) << " (" << kChildTimedOut << " hung)";
        }
    }
}

// A part file is written beside the file it replaces and takes its place only once whole: a write that fails
// leaves the earlier file as it was, and nothing beside it. A symbolic link keeps leading to the file.
TEST(KitFileEdges, AWriteThatFailsLeavesTheEarlierFileWhole) {
    OneFaceBrepPart part;
    ASSERT_EQ(part.lists.breps.GetSize(), 1);
    IwTA<long> trees;
    TempDir dir;
    DebugCapture quiet;
    const std::string path = dir.File("part.txt");
    const std::string link = dir.File("link.txt");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0) << std::strerror(errno);
    const auto write = [&](const std::string& name) {
        return IwBrepData::WritePartToFile(name.c_str(), part.lists.curves, part.lists.surfaces, trees,
                                           part.lists.breps, IwFileType_Text);
    };
    ASSERT_EQ(write(path), IW_SUCCESS);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string earlier = Slurp(path);
    ASSERT_FALSE(earlier.empty());

    IwAttribute* mark = IwAttribute::CreateAttribute(part.context, 42, 3, {}, {0.5, std::nan("")}, {});
    part.lists.breps[0]->AddAttribute(mark);
    for (const std::string& name : {path, link}) {
        EXPECT_EQ(write(name), IW_ERR_GENERAL) << name;
        EXPECT_EQ(Slurp(path), earlier) << name;
    }
    part.lists.breps[0]->RemoveAttribute(mark);
    IwAttribute* plain = IwAttribute::CreateAttribute(part.context, 42, 3, {}, {0.5, 0.25}, {});
    part.lists.breps[0]->AddAttribute(plain);
    ASSERT_EQ(write(link), IW_SUCCESS);
    const std::string replaced = Slurp(path);
    EXPECT_NE(replaced, earlier);
    EXPECT_NE(replaced.find("0.25"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.txt", "part.txt"}));
}
