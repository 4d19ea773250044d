// Saving and loading a large repair document (four 2048 x 1500 sensor images and a body of about 20,000,
// 200,000 or 2,000,000 triangles) against writing and reading the same bytes raw, in the same run; and
// the octree a load builds. Prints the ratios of the medians at the end.

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "geometry/OctTree.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSizes[] = {20000, 200000, 2000000};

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
        // A grid of quads, 500 x 200 at 200,000 triangles, both counts scaled by the square root of the
        // size's ratio for the other sizes.
        const double scale = std::sqrt(triangles / 200000.0);
        const int columns = static_cast<int>(std::lround(500 * scale));
        const int rows = static_cast<int>(std::lround(200 * scale));
        CArray<float, float>& mesh = doc->CadMeshes[0];
        mesh.SetSize(columns * rows * 18);
        float* m = mesh.GetData();
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < columns; ++col) {
                const float x = static_cast<float>(col);
                const float y = static_cast<float>(row);
                const float z = 0.01f * static_cast<float>((col * row) % 97);
                const float quad[18] = {x,     y, z, x + 1, y,     z, x, y + 1, z,
                                        x + 1, y, z, x + 1, y + 1, z, x, y + 1, z};
                for (float v : quad)
                    *m++ = v;
            }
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

void BM_LoadDocument(benchmark::State& state) {
    Setup& s = Large(state);
    for (auto _ : state) {
        s.profile->WriteProfileInt(afx::kProfileSection, "LogFileCounter", 0);
        auto doc = std::make_unique<CVarnoluxDoc>();
        Timed(state, [&] { document::ReadDocumentFile(*doc, s.docPath.c_str()); });
    }
    Finish(state, s);
}

void BM_ReadRaw(benchmark::State& state) {
    Setup& s = Large(state);
    std::vector<char> buffer(s.bytes.size());
    for (auto _ : state)
        Timed(state, [&] {
            const int fd = ::open(s.docPath.c_str(), O_RDONLY);
            if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
                state.SkipWithError("raw read failed");
            ::close(fd);
            benchmark::DoNotOptimize(buffer.data());
        });
    Finish(state, s);
}

// The octree a load builds over the mesh, alone: the part of the load that is not file reading.
void BM_OctreeBuild(benchmark::State& state) {
    Setup& s = Large(state);
    for (auto _ : state) {
        OctTreeNode* root = nullptr;
        Timed(state,
              [&] { root = OctTree::Build(s.doc->CadMeshes[0].GetData(), s.doc->CadMeshes[0].GetSize()); });
        OctTree::Delete(root);
    }
    state.counters["triangles"] = static_cast<double>(s.doc->CadMeshes[0].GetSize() / 9);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int size : kSizes)
        b->Arg(size);
    b->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
}

BENCHMARK(BM_SaveDocument)->Apply(Sizes);
BENCHMARK(BM_WriteRaw)->Apply(Sizes);
BENCHMARK(BM_LoadDocument)->Apply(Sizes);
BENCHMARK(BM_ReadRaw)->Apply(Sizes);
BENCHMARK(BM_OctreeBuild)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {}))
        return 1;
    std::printf("\nratios of medians (wall time)\n");
    for (const int size : kSizes) {
        const std::string arg = "/" + std::to_string(size);
        const std::string at = ", " + std::to_string(size) + " triangles";
        summary.PrintRatio("save throughput / raw write throughput" + at, "BM_WriteRaw" + arg,
                           "BM_SaveDocument" + arg, bench_support::Goal::kAtLeast, 0.7);
        const auto* load = summary.Find("BM_LoadDocument" + arg);
        const auto* read = summary.Find("BM_ReadRaw" + arg);
        const auto* build = summary.Find("BM_OctreeBuild" + arg);
        if (load && read && build) {
            summary.PrintValue("load time" + at, load->seconds * 1e3, "ms");
            summary.PrintValue("load / (raw read + octree build)" + at,
                               load->seconds / (read->seconds + build->seconds), "",
                               bench_support::Goal::kAtMost, 1.5);
        }
    }
    return 0;
}
