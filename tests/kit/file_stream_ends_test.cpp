// The kit's files at the ends of their streams: a pipe whose end is unknown feeding a count far beyond what
// it brings (read as a stream: a file name that names a pipe is refused), and a disk that takes nothing
// written.

#include "child_process.h"
#include "kit_test_support.h"

#include "kit/IwBrepData.h"
#include "kit/IwNurbsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kittest;

namespace {

void AppendLittle(std::string& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}
void AppendDouble(std::string& bytes, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    AppendLittle(bytes, bits, 8);
}

// A FIFO that another thread fills with the bytes in one write (they fit the pipe's buffer) once a reader
// opens it, and then closes, as a program writing into a pipe would.
class FifoFeed {
public:
    FifoFeed(const std::string& path, std::string bytes) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        writer_ = std::thread([path, bytes = std::move(bytes)] {
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd >= 0) {
                EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
                ::close(fd);
            }
        });
    }
    ~FifoFeed() { writer_.join(); }
    FifoFeed(const FifoFeed&) = delete;
    FifoFeed& operator=(const FifoFeed&) = delete;

private:
    std::thread writer_;
};

// The address space a child may add to what it has: a table sized at once for what never came is
// refused here whatever the machine's memory, as reserving it never touches the memory that the peak
// resident size would see.
constexpr uint64_t kChildAddressSpace = uint64_t{512} << 20;

// Binary B-rep data at version 20 up to its region rows: the count, then ten rows and the end.
std::string BinaryRegions(uint32_t count) {
    std::string bytes;
    for (double v : {1.0, 0.0, 0.0, 0.1}) {
        AppendDouble(bytes, v);
    }
    AppendLittle(bytes, 0, 4); // Manifold
    AppendLittle(bytes, 0, 4); // Allow Composites
    AppendLittle(bytes, count, 4);
    AppendLittle(bytes, 0, 4); // Start Region
    for (int row = 0; row < 10; ++row) {
        AppendLittle(bytes, 1, 4);
        AppendLittle(bytes, 0, 4);
        AppendLittle(bytes, 1, 4);
    }
    return bytes;
}

// The golden text B-rep data with an edge count beyond its rows, cut after the first edge row.
std::string TextEdges(const std::string& count) {
    std::string text = Slurp(DataFile("one_face.brep.txt"));
    text.replace(text.find("4 Edges In Brep"), 1, count);
    return text.substr(0, text.find("\n1 0.001", text.find("Edges In Brep")) + 1);
}

// A binary attribute record whose long elements are counted beyond what comes.
std::string AttributeLongs(uint32_t count) {
    std::string bytes;
    for (uint32_t v : {42u, 1u, count, 0u, 0u}) {
        AppendLittle(bytes, v, 4);
    }
    for (int i = 0; i < 100; ++i) {
        AppendLittle(bytes, 7, 4);
    }
    return bytes;
}

// A binary curve record with the most control points a curve may have, and three of them.
std::string CurvePoints() {
    std::string bytes;
    AppendLittle(bytes, IwBSplineCurve_TYPE, 4);
    AppendLittle(bytes, IW_MAX_CONTROL_POINTS - 1, 4); // last index
    AppendLittle(bytes, 3, 2);                         // degree
    AppendLittle(bytes, 0, 2);                         // polynomial
    AppendLittle(bytes, 3, 2);                         // 3-D
    for (int i = 0; i < 9; ++i) {
        AppendDouble(bytes, i);
    }
    return bytes;
}

IwStatus ReadBrepData(const std::string& path, IwFileType type) {
    IwContext context;
    IwBrepData* data = nullptr;
    std::ifstream in(path, std::ios::binary);
    const IwStatus status = IwBrepData::ReadFromStream(context, in, data, type);
    delete data;
    return status;
}

} // namespace

TEST(KitFileStreamEnds, PipedCountsBeyondTheirBytesAreRefusedWithoutTheirTables) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<IwStatus(const std::string&)> read;
    };
    const auto binaryData = [](const std::string& path) { return ReadBrepData(path, IwFileType_Binary); };
    const auto textData = [](const std::string& path) { return ReadBrepData(path, IwFileType_Text); };
    const Case cases[] = {
        // Sized at once, this table takes 1.6 GB, more than the child may add; the next one cannot be had
        // at all.
        {"binary region count 2^25", BinaryRegions(1u << 25), binaryData},
        {"binary region count 2^31 - 1", BinaryRegions(0x7fffffff), binaryData},
        {"text edge count 2^31 - 1", TextEdges("2147483647"), textData},
        {"attribute long count 2^31 - 1", AttributeLongs(0x7fffffff),
         [](const std::string& path) {
             IwContext context;
             std::ifstream in(path, std::ios::binary);
             IwAttribute* attribute = nullptr;
             const IwStatus status =
                 IwBrepData::ReadAttributeFromStream(context, in, attribute, IwFileType_Binary);
             if (attribute != nullptr) {
                 attribute->Release();
             }
             return status;
         }},
        {"curve of 4 million control points", CurvePoints(),
         [](const std::string& path) {
             IwContext context;
             std::ifstream in(path, std::ios::binary);
             IwCurve* curve = nullptr;
             const IwStatus status = IwBrepData::ReadCurveFromFile(context, curve, in, IwFileType_Binary);
             delete curve;
             return status;
         }},
    };
    TempDir dir;
    DebugCapture quiet;
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.File("pipe" + std::to_string(n++));
        FifoFeed feed(path, c.bytes);
        const long start = static_cast<long>(StatusKilobytes("VmRSS:"));
        long peak = 0;
        const int outcome = RunInChild([&] { return c.read(path) == IW_ERR_GENERAL ? 0 : 1; },
                                       {std::chrono::seconds(60), kChildAddressSpace}, &peak);
        EXPECT_EQ(outcome, 0) << c.name << " (0 refused, 1 accepted, " << kChildOutOfMemory
                              << " out of memory, " << kChildUnbounded << " unbounded, " << kChildDied
                              << " died)";
        EXPECT_LT(peak - start, 64 * 1024) << c.name << ": memory for what never came";
    }
}

TEST(KitFileStreamEnds, AWriteTheDiskDoesNotTakeFails) {
    IwContext context;
    IwBrepData* read = nullptr;
    ASSERT_EQ(IwBrepData::ReadFromFile(context, DataFile("one_face.brep.txt").c_str(), read, IwFileType_Text),
              IW_SUCCESS);
    std::unique_ptr<IwBrepData> data(read);
    KitLists part;
    part.curves.Add(data->m_curves3d[0]->Clone(context));
    IwTA<long> trees;
    TempDir dir;
    ASSERT_TRUE(std::ifstream("/dev/full").good()) << "no /dev/full";
    struct Case {
        const char* name;
        std::function<IwStatus(const char*, IwFileType)> write;
    } const cases[] = {
        {"B-rep data file", [&](const char* path, IwFileType type) { return data->WriteToFile(path, type); }},
        {"part file",
         [&](const char* path, IwFileType type) {
             return IwBrepData::WritePartToFile(path, part.curves, part.surfaces, trees, part.breps, type);
         }},
    };
    DebugCapture quiet;
    int n = 0;
    for (const Case& c : cases) {
        for (IwFileType type : {IwFileType_Text, IwFileType_Binary}) {
            const std::string name = std::string(c.name) + (type == IwFileType_Text ? ", text" : ", binary");
            EXPECT_EQ(c.write("/dev/full", type), IW_ERR_GENERAL) << name;
            // The same write to a disk with room succeeds.
            const std::string path = dir.File("room" + std::to_string(n++));
            EXPECT_EQ(c.write(path.c_str(), type), IW_SUCCESS) << name;
            EXPECT_FALSE(Slurp(path).empty()) << name;
        }
    }
}
