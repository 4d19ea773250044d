// Saving and loading a large repair document (four 2048 x 1500 sensor images and a body of none, about
// 20,000, 200,000 or 2,000,000 triangles) against writing the same bytes raw, and the load against its
// parts: reading the file's bytes raw and building the octree over the body, each load timed in the
// same iteration as its parts. The load's own peak heap (every operator new of the program is counted)
// is set against the body's float bytes. The loads run in two memory states: warm (each iteration's
// allocations get the pages the iteration before freed, as far as the heap kept them) and fresh (the
// freed memory is given back to the system before each timed step, so that every size faults in what
// it writes, as in a program that has not held such a body). Embree's scene build over the same body (one
// thread, in both memory states) is the peer of the load's per-triangle scaling from 200,000 to 2,000,000
// triangles. Prints the ratios of the medians at the end.

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/BodyMesh.h"
#include "benchsupport/MemoryState.h"
#include "benchsupport/Summary.h"
#include "geometry/OctTree.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// The heap the program holds, and its peak since the last reset: every allocation through operator new
// (the document, its arrays, images and octree all allocate so) counted at its usable size.
namespace heap {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void Taken(void* p) {
    const std::size_t now =
        inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t high = peak.load(std::memory_order_relaxed);
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
}

void Given(void* p) {
    if (p != nullptr) {
        inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
        std::free(p);
    }
}

void* Take(std::size_t size, std::size_t alignment) {
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size == 0 ? 1 : size)
                  : std::aligned_alloc(alignment, (std::max<std::size_t>(size, 1) + alignment - 1) /
                                                      alignment * alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    Taken(p);
    return p;
}

// Starts a new peak at what is held now; returns that.
std::size_t ResetPeak() {
    const std::size_t now = inUse.load(std::memory_order_relaxed);
    peak.store(now, std::memory_order_relaxed);
    return now;
}

} // namespace heap

void* operator new(std::size_t size) {
    return heap::Take(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return heap::Take(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept {
    heap::Given(p);
}
void operator delete(void* p, std::size_t) noexcept {
    heap::Given(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    heap::Given(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    heap::Given(p);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSizes[] = {0, 20000, 200000, 2000000};

struct Setup {
    test_support::TempDir tmp{"psr-bench"};
    const fs::path& home = tmp.Path();
    std::shared_ptr<afx::MemoryProfileSettings> profile = std::make_shared<afx::MemoryProfileSettings>();
    std::unique_ptr<CVarnoluxDoc> doc;
    fs::path docPath;
    fs::path rawPath;
    std::vector<char> bytes;

    explicit Setup(int triangles) {
        afx::SetStartupFolder(home.c_str());
        afx::SetProfile(profile);
        afx::SetUi(std::make_shared<afx::RecordingUiServices>());

        doc = std::make_unique<CVarnoluxDoc>();
        for (int s = 0; s < document::kSensorCount; ++s) {
            delete doc->SensorBitmaps[s];
            auto* dib = new CDib(2048, 1500, 8);
            dib->CreateSection();
            dib->MakePalette();
            for (std::size_t i = 0; i < dib->ImageSize(); ++i)
                dib->Bits()[i] = static_cast<uint8_t>((i * 31 + static_cast<std::size_t>(s)) >> 3);
            doc->SensorBitmaps[s] = dib;
        }
        const std::vector<float> body = bench_support::BodyMesh(triangles);
        CArray<float, float>& mesh = doc->CadMeshes[0];
        mesh.SetSize(static_cast<int>(body.size()));
        std::copy(body.begin(), body.end(), mesh.GetData());
        docPath = home / "large.psr";
        rawPath = home / "large.raw";
        document::WriteDocumentFile(*doc, docPath.c_str());
        std::ifstream in(docPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// The document of the benchmark's size, made on first use.
Setup& Large(const benchmark::State& state) {
    static std::map<int64_t, std::unique_ptr<Setup>> setups;
    std::unique_ptr<Setup>& setup = setups[state.range(0)];
    if (!setup)
        setup = std::make_unique<Setup>(static_cast<int>(state.range(0)));
    return *setup;
}

// The seconds of an Embree scene build over mesh on one thread (the device made once, as a program
// keeps it); the scene is released after the timing.
double EmbreeBuildSeconds(const float* mesh, std::size_t floats) {
    static const RTCDevice device = rtcNewDevice("threads=1");
    const std::size_t triangles = floats / 9;
    if (triangles == 0)
        return 0.0;
    const auto start = Clock::now();
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), triangles * 3));
    auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
    std::copy(mesh, mesh + triangles * 9, vertices);
    for (std::size_t i = 0; i < triangles * 3; ++i)
        indices[i] = static_cast<unsigned>(i);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rtcReleaseScene(scene);
    return seconds;
}

// Wall time of one operation, as the iteration's time; throughput from it.
template <class F>
void Timed(benchmark::State& state, F&& operation) {
    const auto start = Clock::now();
    operation();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
}

void Finish(benchmark::State& state, const Setup& s) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes.size()));
    state.counters["MB"] = static_cast<double>(s.bytes.size()) / 1e6;
}

void BM_SaveDocument(benchmark::State& state) {
    Setup& s = Large(state);
    for (auto _ : state)
        Timed(state, [&] { document::WriteDocumentFile(*s.doc, s.docPath.c_str()); });
    Finish(state, s);
}

void BM_WriteRaw(benchmark::State& state) {
    Setup& s = Large(state);
    for (auto _ : state)
        Timed(state, [&] {
            const int fd = ::open(s.rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 ||
                ::write(fd, s.bytes.data(), s.bytes.size()) != static_cast<ssize_t>(s.bytes.size()) ||
                ::fsync(fd) != 0)
                state.SkipWithError("raw write failed");
            ::close(fd);
        });
    Finish(state, s);
}

// Each iteration reads the file's bytes raw, builds the octree over the body alone, and loads the
// document (whose time is the iteration's), in that order: the three see the same load of the machine.
// With fresh pages, the freed memory is released before each of the three, outside the timing.
template <bench_support::Pages pages>
void BM_Load(benchmark::State& state) {
    Setup& s = Large(state);
    std::vector<char> buffer(s.bytes.size());
    double read = 0.0, build = 0.0, load = 0.0;
    long buildFaults = 0, loadFaults = 0;
    std::size_t peak = 0;
    // The most the loaded document held in blocks the heap mapped for them alone (above its mmap
    // threshold): those are unmapped when freed, so every load faults them in afresh, warm or not.
    std::size_t mapped = 0;
    const auto seconds = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        bench_support::PrepareStep(pages);
        auto start = Clock::now();
        const int fd = ::open(s.docPath.c_str(), O_RDONLY);
        if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
            state.SkipWithError("raw read failed");
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        read += seconds(start);

        bench_support::PrepareStep(pages);
        long faults = bench_support::MinorPageFaults();
        start = Clock::now();
        OctTreeNode* root = OctTree::Build(s.doc->CadMeshes[0].GetData(), s.doc->CadMeshes[0].GetSize());
        build += seconds(start);
        buildFaults += bench_support::MinorPageFaults() - faults;
        OctTree::Delete(root);

        s.profile->WriteProfileInt(afx::kProfileSection, "LogFileCounter", 0);
        auto doc = std::make_unique<CVarnoluxDoc>();
        bench_support::PrepareStep(pages);
        const std::size_t before = heap::ResetPeak();
        const std::size_t mappedBefore = ::mallinfo2().hblkhd;
        faults = bench_support::MinorPageFaults();
        start = Clock::now();
        document::ReadDocumentFile(*doc, s.docPath.c_str());
        const double took = seconds(start);
        mapped = std::max(mapped, std::max(::mallinfo2().hblkhd, mappedBefore) - mappedBefore);
        loadFaults += bench_support::MinorPageFaults() - faults;
        peak = std::max(peak, heap::peak.load() - before);
        load += took;
        state.SetIterationTime(took);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = read / n * 1e3;
    state.counters["build_ms"] = build / n * 1e3;
    state.counters["build_faults"] = static_cast<double>(buildFaults) / n;
    state.counters["load_faults"] = static_cast<double>(loadFaults) / n;
    state.counters["parts_ratio"] = load / (read + build);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["mapped_MB"] = static_cast<double>(mapped) / 1e6;
    state.counters["mesh_MB"] = static_cast<double>(s.doc->CadMeshes[0].GetSize()) * sizeof(float) / 1e6;
    Finish(state, s);
}

// The peer of the loads' scaling: Embree's scene build over the same body in the same memory state, its
// repetitions taking turns with the loads' (not within their iterations: its own allocations would
// change the state the next load meets).
template <bench_support::Pages pages>
void BM_EmbreeBuild(benchmark::State& state) {
    Setup& s = Large(state);
    for (auto _ : state) {
        bench_support::PrepareStep(pages);
        state.SetIterationTime(EmbreeBuildSeconds(s.doc->CadMeshes[0].GetData(),
                                                  static_cast<std::size_t>(s.doc->CadMeshes[0].GetSize())));
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int size : kSizes)
        b->Arg(size);
    b->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
}

BENCHMARK(BM_SaveDocument)->Apply(Sizes);
BENCHMARK(BM_WriteRaw)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Load, bench_support::Pages::kWarm)->Name("BM_Load")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Load, bench_support::Pages::kFresh)->Name("BM_LoadFreshPages")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_EmbreeBuild, bench_support::Pages::kWarm)
    ->Name("BM_EmbreeBuild")
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_EmbreeBuild, bench_support::Pages::kFresh)
    ->Name("BM_EmbreeBuildFreshPages")
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseManualTime();

// For the loads named load: load and octree build time per triangle (each load less the empty body's)
// and the minor page faults of each, at every size; then 2,000,000 against 200,000, the load's judged
// against the goal (the octree build's own scaling is judged by octree_bench).
void PrintScaling(const bench_support::SummaryReporter& summary, const std::string& load,
                  const std::string& embree, const std::string& state) {
    const auto* empty = summary.Find(load + "/0");
    const auto* small = summary.Find(load + "/200000");
    const auto* large = summary.Find(load + "/2000000");
    if (!small || !large || !empty)
        return;
    for (const int size : kSizes) {
        const auto* m = summary.Find(load + "/" + std::to_string(size));
        if (m == nullptr || size == 0)
            continue;
        const std::string at = ", " + std::to_string(size) + " triangles";
        summary.PrintValue(state + ": load time per triangle beyond the empty body's" + at,
                           (m->seconds - empty->seconds) / size * 1e9, "ns");
        summary.PrintValue(state + ": octree build time per triangle" + at,
                           m->counters.at("build_ms") / size * 1e6, "ns");
        summary.PrintValue(state + ": minor page faults of a load" + at, m->counters.at("load_faults"), "");
        summary.PrintValue(state + ": minor page faults of an octree build" + at,
                           m->counters.at("build_faults"), "");
        summary.PrintValue(state + ": MB the loaded document holds in blocks mapped on their own" + at,
                           m->counters.at("mapped_MB"), "MB");
    }
    summary.PrintValue(state + ": load time per triangle, 2,000,000 / 200,000",
                       ((large->seconds - empty->seconds) / 2e6) / ((small->seconds - empty->seconds) / 2e5),
                       "", bench_support::Goal::kAtMost, 1.3);
    summary.PrintValue(state + ": octree build time per triangle, 2,000,000 / 200,000",
                       (large->counters.at("build_ms") / 2e6) / (small->counters.at("build_ms") / 2e5), "");
    const auto* peerSmall = summary.Find(embree + "/200000");
    const auto* peerLarge = summary.Find(embree + "/2000000");
    if (peerSmall != nullptr && peerLarge != nullptr && peerSmall->seconds > 0)
        summary.PrintValue(state + ": Embree's scene build time per triangle (the peer), 2,000,000 / 200,000",
                           (peerLarge->seconds / 2e6) / (peerSmall->seconds / 2e5), "");
}

} // namespace

int main(int argc, char** argv) {
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    std::printf("\nratios of medians (wall time; a load's parts timed in the same iterations)\n");
    const auto* empty = summary.Find("BM_Load/0");
    for (const int size : kSizes) {
        const std::string arg = "/" + std::to_string(size);
        const std::string at = ", " + std::to_string(size) + " triangles";
        summary.PrintRatio("save throughput / raw write throughput" + at, "BM_WriteRaw" + arg,
                           "BM_SaveDocument" + arg, bench_support::Goal::kAtLeast, 0.7);
        const auto* load = summary.Find("BM_Load" + arg);
        if (load == nullptr)
            continue;
        summary.PrintValue("load time" + at, load->seconds * 1e3, "ms");
        summary.PrintValue("load / (raw read + octree build)" + at, load->counters.at("parts_ratio"), "",
                           bench_support::Goal::kAtMost, 1.5);
        summary.PrintValue("load's own peak heap" + at, load->counters.at("peak_MB"), "MB");
        if (size == 0 || empty == nullptr)
            continue;
        // The body's share: what the load takes beyond the same document without a body.
        const double meshMB = load->counters.at("mesh_MB");
        summary.PrintValue("load's peak heap beyond the empty body's / body float bytes" + at,
                           (load->counters.at("peak_MB") - empty->counters.at("peak_MB")) / meshMB, "",
                           bench_support::Goal::kAtMost, 4.0);
    }
    std::printf(
        "\nper triangle at 2,000,000 against 200,000. Fresh pages: the freed memory is given back to the\n"
        "system before each timed read, build and load, so that both sizes fault in every page they\n"
        "write, as a program that has not held such a body does. Warm pages: each iteration reuses\n"
        "what the one before freed as far as the heap kept it, which differs by\n"
        "size: glibc maps every block above its mmap threshold (at most 32 MB) on its own and unmaps it\n"
        "when freed, so a load faults those blocks in afresh also when warm (the MB held in such blocks\n"
        "below; the page faults tell how much each step wrote fresh, large arrays taking 2 MB pages where\n"
        "the kernel gives them). Embree's scene build over the same body in the same memory state, its\n"
        "repetitions taking turns with the loads', is the peer: how a tree build's time per triangle\n"
        "grows on this machine from 200,000 to 2,000,000 triangles. The load's goal holds in both states.\n");
    PrintScaling(summary, "BM_LoadFreshPages", "BM_EmbreeBuildFreshPages", "fresh pages");
    PrintScaling(summary, "BM_Load", "BM_EmbreeBuild", "warm pages");
    return 0;
}
