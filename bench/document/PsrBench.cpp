// Saving and loading a large repair document (four 2048 x 1500 sensor images, a 200,000-triangle
// mesh) against writing and reading the same bytes raw, in the same run. Prints the ratios at the end.

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "geometry/OctTree.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

struct Setup {
    test_support::TempDir tmp{"psr-bench"};
    const fs::path& home = tmp.Path();
    std::shared_ptr<afx::MemoryProfileSettings> profile = std::make_shared<afx::MemoryProfileSettings>();
    std::unique_ptr<CVarnoluxDoc> doc;
    fs::path docPath;
    fs::path rawPath;
    std::vector<char> bytes;

    Setup() {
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
        // A 500 x 200 grid of quads: 200,000 triangles.
        CArray<float, float>& mesh = doc->CadMeshes[0];
        mesh.SetSize(200000 * 9);
        float* m = mesh.GetData();
        for (int row = 0; row < 200; ++row)
            for (int col = 0; col < 500; ++col) {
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
    ~Setup() { doc.reset(); }
};

Setup& Large() {
    static Setup setup;
    return setup;
}

std::map<std::string, double> secondsPerIteration;

void Record(const char* name, std::chrono::steady_clock::duration total, benchmark::State& state) {
    secondsPerIteration[name] =
        std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Large().bytes.size()));
}

void BM_SaveDocument(benchmark::State& state) {
    Setup& s = Large();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        document::WriteDocumentFile(*s.doc, s.docPath.c_str());
        total += std::chrono::steady_clock::now() - start;
    }
    Record("save", total, state);
}

void BM_WriteRaw(benchmark::State& state) {
    Setup& s = Large();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(s.rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, s.bytes.data(), s.bytes.size()) != static_cast<ssize_t>(s.bytes.size()) ||
            ::fsync(fd) != 0)
            state.SkipWithError("raw write failed");
        ::close(fd);
        total += std::chrono::steady_clock::now() - start;
    }
    Record("write raw", total, state);
}

void BM_LoadDocument(benchmark::State& state) {
    Setup& s = Large();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        state.PauseTiming();
        s.profile->WriteProfileInt(afx::kProfileSection, "LogFileCounter", 0);
        auto doc = std::make_unique<CVarnoluxDoc>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        document::ReadDocumentFile(*doc, s.docPath.c_str());
        total += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    Record("load", total, state);
}

void BM_ReadRaw(benchmark::State& state) {
    Setup& s = Large();
    std::vector<char> buffer(s.bytes.size());
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(s.docPath.c_str(), O_RDONLY);
        if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
            state.SkipWithError("raw read failed");
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        total += std::chrono::steady_clock::now() - start;
    }
    Record("read raw", total, state);
}

// The octree a load builds over the mesh, alone: the part of the load that is not file reading.
void BM_OctreeBuild(benchmark::State& state) {
    Setup& s = Large();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OctTreeNode* root = OctTree::Build(s.doc->CadMeshes[0].GetData(), s.doc->CadMeshes[0].GetSize());
        total += std::chrono::steady_clock::now() - start;
        OctTree::Delete(root);
    }
    Record("octree build", total, state);
}

BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OctreeBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("document file: %.1f MB\n", static_cast<double>(Large().bytes.size()) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto ratio = [](const char* a, const char* b) {
        if (secondsPerIteration.count(a) && secondsPerIteration.count(b) && secondsPerIteration[b] > 0)
            std::printf("%s / %s: %.2f\n", a, b, secondsPerIteration[a] / secondsPerIteration[b]);
    };
    ratio("save", "write raw");
    ratio("load", "read raw");
    ratio("octree build", "load");
    return 0;
}
