// Imaging throughput: DAT import against a raw read of the same bytes, both from a cold page cache (the
// file's cached pages dropped before each) and from a warm one, closest-edge queries on a sensor-sized
// mask, corner rounding of a tool mask.

#include "afx/CFile.h"
#include "imaging/ByteStream.h"
#include "imaging/CircleTables.h"
#include "imaging/DatImport.h"
#include "imaging/Dib.h"

#include "benchsupport/Summary.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace imaging;
using Clock = std::chrono::steady_clock;

struct DatFixture {
    static constexpr int kLines = 2400;
    static constexpr int kSamples = 1024;
    test_support::TempDir tmp{"imaging-bench"};
    const std::filesystem::path& dir = tmp.Path();
    std::string path;

    DatFixture() {
        path = (dir / "bench.dat").string();
        std::vector<uint8_t> bytes(kDatHeaderSize, 0);
        PutLe32(bytes.data() + 8, kLines);
        PutLe32(bytes.data() + 36, kSamples);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 150.0);
        const size_t block = static_cast<size_t>(kLines) * kSamples * 2;
        bytes.resize(kDatHeaderSize + 2 * block);
        for (size_t i = 0; i < 2 * block / 2; ++i) {
            const int v = std::clamp(static_cast<int>(1500 + noise(rng)), 0, 4095);
            unsigned word = 0;
            for (int b = 0; b < 12; ++b)
                if (v & (1 << b))
                    word |= 1u << (15 - b);
            PutLe16(bytes.data() + kDatHeaderSize + 2 * i, static_cast<uint16_t>(word));
        }
        // Written back before the first read: the page cache drops clean pages only.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
    }
};

// Reads sensor 1's block with plain reads of the same chunk size the import uses.
void RawRead(const std::string& path, std::vector<uint8_t>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const size_t block = static_cast<size_t>(DatFixture::kLines) * DatFixture::kSamples * 2;
    buffer.resize(block);
    size_t done = 0;
    while (done < block) {
        const ssize_t got = ::pread(fd, buffer.data() + done, std::min<size_t>(4u << 20, block - done),
                                    static_cast<off_t>(kDatHeaderSize + block + done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
}

// Drops the file's pages from the page cache; they are clean, the fixture having written them back.
void DropCachedPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The share of the file's pages in the page cache (mincore), or -1 when it cannot be told.
double CachedShare(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1.0;
    const auto size = static_cast<size_t>(::lseek(fd, 0, SEEK_END));
    void* map = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED)
        return -1.0;
    const auto pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((size + pageSize - 1) / pageSize);
    double share = -1.0;
    if (::mincore(map, size, pages.data()) == 0)
        share = static_cast<double>(
                    std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })) /
                static_cast<double>(pages.size());
    ::munmap(map, size);
    return share;
}

// Each iteration: raw read and import from a cold cache, then both again from a warm one. The import's
// cold time is the iteration's.
void BM_DatImportVsRawRead(benchmark::State& state) {
    DatFixture dat;
    std::vector<uint8_t> raw;
    CDib dib;
    double seconds[2][2] = {}; // [cold, warm][raw, import]
    const auto timed = [](auto&& operation) {
        const auto start = Clock::now();
        operation();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    bool failed = false;
    const auto import = [&] {
        CFile file(CString(dat.path), CFile::modeRead);
        failed = failed || !dib.ReadDatSensor(&file, 1, 1, 0);
    };
    double cachedAfterDrop = 0.0;
    for (auto _ : state) {
        DropCachedPages(dat.path);
        cachedAfterDrop = std::max(cachedAfterDrop, CachedShare(dat.path));
        seconds[0][0] += timed([&] { RawRead(dat.path, raw); });
        DropCachedPages(dat.path);
        cachedAfterDrop = std::max(cachedAfterDrop, CachedShare(dat.path));
        const double coldImport = timed(import);
        seconds[0][1] += coldImport;
        seconds[1][0] += timed([&] { RawRead(dat.path, raw); });
        seconds[1][1] += timed(import);
        if (failed) {
            state.SkipWithError("import failed");
            break;
        }
        state.SetIterationTime(coldImport);
    }
    const double bytes = static_cast<double>(DatFixture::kLines) * DatFixture::kSamples * 2 *
                         static_cast<double>(state.iterations());
    state.counters["cold_import_MBps"] = bytes / seconds[0][1] / 1e6;
    state.counters["cold_raw_MBps"] = bytes / seconds[0][0] / 1e6;
    state.counters["warm_import_MBps"] = bytes / seconds[1][1] / 1e6;
    state.counters["warm_raw_MBps"] = bytes / seconds[1][0] / 1e6;
    // Most of the file still cached after a drop would make the cold figures warm ones.
    state.counters["cached_after_drop"] = cachedAfterDrop;
    state.counters["cold_ratio"] = seconds[0][0] / seconds[0][1];
    state.counters["warm_ratio"] = seconds[1][0] / seconds[1][1];
}
BENCHMARK(BM_DatImportVsRawRead)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 1200 x 800 tool mask: an ellipse with a rectangular notch, 255 inside, 0 outside.
void MakeToolMask(CDib& mask) {
    mask.Create(1200, 800, 8);
    mask.CreateSection();
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1200; ++x) {
            const double dx = (x - 600) / 520.0;
            const double dy = (y - 400) / 340.0;
            const bool inEllipse = dx * dx + dy * dy <= 1.0;
            const bool inNotch = x > 500 && x < 700 && y > 600;
            mask.Bits()[static_cast<size_t>(y) * static_cast<size_t>(mask.RowStride()) +
                        static_cast<size_t>(x)] = inEllipse && !inNotch ? 255 : 0;
        }
}

void BM_FindClosestEdge(benchmark::State& state) {
    CDib mask;
    MakeToolMask(mask);
    SetCircleTableFolder({}); // tables in memory: no cache file in the working folder
    GenerateCircles();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> xs(0, 1199);
    std::uniform_int_distribution<int> ys(0, 799);
    std::vector<DibPoint> points;
    while (points.size() < 4096) {
        const DibPoint p{xs(rng), ys(rng)};
        if (mask.GetPixel(p.x, p.y) != 0)
            points.push_back(p);
    }
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        DibPoint result;
        const DibPoint& p = points[i++ % points.size()];
        found += mask.FindClosestEdge(p.x, p.y, &result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = found;
}
BENCHMARK(BM_FindClosestEdge)->UseRealTime();

void BM_RoundCorners(benchmark::State& state) {
    CDib mask;
    for (auto _ : state) {
        state.PauseTiming();
        MakeToolMask(mask);
        state.ResumeTiming();
        mask.RoundCorners(static_cast<int>(state.range(0)), nullptr, nullptr);
    }
}
BENCHMARK(BM_RoundCorners)->Arg(5)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_BuildCircleTables(benchmark::State& state) {
    for (auto _ : state) {
        CircleTables tables;
        tables.Build();
        benchmark::DoNotOptimize(tables);
    }
}
BENCHMARK(BM_BuildCircleTables)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {}))
        return 1;
    if (const bench_support::Median* dat = summary.Find("BM_DatImportVsRawRead");
        dat && dat->counters.count("cold_ratio")) {
        summary.PrintValue("\nDAT import throughput / raw read throughput, cold page cache",
                           dat->counters.at("cold_ratio"), "", bench_support::Goal::kAtLeast, 0.5);
        summary.PrintValue("DAT import throughput / raw read throughput, warm page cache",
                           dat->counters.at("warm_ratio"), "");
        summary.PrintValue("share of the file's pages still cached after dropping them (largest)",
                           dat->counters.at("cached_after_drop"), "");
    }
    return 0;
}
