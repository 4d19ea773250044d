// Read IGS on IGES files written by real CAD systems: the kit's read with the B-reps' boxes, as the document
// makes it (no curve list, tolerance 0.1, a bounding box per brep), against OpenCASCADE's own IGES read of
// the same file (read, transfer of every root, the box of the result), measured in the same run with the
// repetitions interleaved. The files are every *.igs and *.iges (in any case) of the folders given, separated
// by ':': --corpus=<folders>, else $VARNOLUX_IGES_CORPUS, else the project's corpus (tests/kit/iges-corpus)
// and OpenCASCADE's installed sample parts where they are installed (as for the kit's corpus test); a folder
// named that is missing or holds no IGES file stops it. It first prints what each reader makes of each file;
// after the benchmarks, the ratio of the medians for each file and whether it meets the goal: at most twice
// OpenCASCADE's time, or at most 10 ms more where OpenCASCADE reads the file in under 10 ms.

#include "kit/IwBrep.h"
#include "kit/IwContext.h"
#include "kit/IwExtent.h"
#include "kit/IwGfx.h"
#include "kit/IwIges.h"
#include "kit/IwIgesCad.h"
#include "kit/IwStatus.h"
#include "support/BuildPaths.h"
#include "support/IgesCorpus.h"

#include "benchsupport/Summary.h"

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Quiet(char*, void*) {}

struct KitResult {
    IwStatus status = IW_ERR_GENERAL;
    int breps = 0;
    int faces = 0;
    int surfaces = 0;
    std::string reason;
};

// What Read IGS does with the kit, through the calls it makes: the read into fresh lists, then each brep's
// tolerance and box.
KitResult KitRead(IwContext& context, const std::string& path) {
    KitResult result;
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    IwIgesReport report;
    result.status = iwiges_ReadCadData(context, path.c_str(), surfaces, breps, report);
    IwExtent3d extent;
    for (int i = 0; i < breps.GetSize(); ++i) {
        extent.Union(iwiges_PlaceCadBrep(*breps[i]), extent);
        result.faces += breps[i]->GetFaceCount();
    }
    benchmark::DoNotOptimize(extent);
    result.breps = breps.GetSize();
    result.surfaces = surfaces.GetSize();
    result.reason = report.reason;
    DeleteAll(breps);
    DeleteAll(surfaces);
    return result;
}

struct OcctResult {
    bool read = false;
    int faces = 0;
};

// OpenCASCADE's read of the same file with the box of everything it gives.
OcctResult OcctRead(const std::string& path) {
    OcctResult result;
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
        return result;
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::Add(shape, box);
    benchmark::DoNotOptimize(box);
    result.read = true;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        ++result.faces;
    return result;
}

void KitReadBench(benchmark::State& state, const std::string& path) {
    IwContext context;
    for (auto _ : state)
        benchmark::DoNotOptimize(KitRead(context, path));
}

void OcctReadBench(benchmark::State& state, const std::string& path) {
    for (auto _ : state)
        benchmark::DoNotOptimize(OcctRead(path));
}

// OpenCASCADE's own sample parts, installed with its foundation package.
const char* const kSamples = "/usr/share/opencascade/data/iges";

// --corpus=<folders> taken out of the arguments.
std::string CorpusFolder(int& argc, char** argv) {
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
            folder = argv[i] + 9;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    if (folder.empty()) {
        if (const char* env = std::getenv("VARNOLUX_IGES_CORPUS"))
            folder = env;
        else {
            folder = test_support::SourcePath("tests/kit/iges-corpus");
            if (fs::is_directory(kSamples))
                folder += std::string(":") + kSamples;
        }
    }
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = CorpusFolder(argc, argv);
    const test_support::IgesCorpus corpus = test_support::IgesCorpusFiles(folder);
    if (!corpus.problem.empty()) {
        std::fprintf(stderr, "%s (give --corpus=<folders>)\n", corpus.problem.c_str());
        return 1;
    }
    const std::vector<std::string>& paths = corpus.files;
    std::vector<std::string> files;
    for (const std::string& path : paths)
        files.push_back(fs::path(path).filename().string());
    // Neither reader's messages belong in the table: the kit's debug texts, OpenCASCADE's console printer.
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));

    std::printf("corpus %s: %zu files\n%-36s %-36s %s\n", folder.c_str(), files.size(), "file", "Read IGS",
                "OpenCASCADE");
    std::vector<bool> refused;
    for (size_t f = 0; f < files.size(); ++f) {
        const std::string& file = files[f];
        const std::string& path = paths[f];
        IwContext context;
        const KitResult kit = KitRead(context, path);
        const OcctResult occt = OcctRead(path);
        char ours[256];
        if (kit.status == IW_SUCCESS)
            std::snprintf(ours, sizeof ours, "%d faces in %d breps, %d surfaces", kit.faces, kit.breps,
                          kit.surfaces);
        else
            std::snprintf(ours, sizeof ours, "refused: %s", kit.reason.c_str());
        std::printf("%-36s %-36s %s\n", file.c_str(), ours,
                    occt.read ? (std::to_string(occt.faces) + " faces").c_str() : "not read");
        refused.push_back(kit.status != IW_SUCCESS);
        benchmark::RegisterBenchmark(("ReadIgs/" + file).c_str(), KitReadBench, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("OcctRead/" + file).c_str(), OcctReadBench, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    // The goal per file: at most twice OpenCASCADE's time, or at most 10 ms more where OpenCASCADE takes
    // under 10 ms (the translation's process starts at a fixed cost).
    std::printf(
        "\nratios of median real times per read (above 1: Read IGS is slower); goal: at most 2, or at "
        "most 10 ms more where OpenCASCADE takes under 10 ms\n");
    std::vector<std::string> missed;
    for (size_t i = 0; i < files.size(); ++i) {
        const bench_support::Median* ours = summary.Find("ReadIgs/" + files[i]);
        const bench_support::Median* peer = summary.Find("OcctRead/" + files[i]);
        if (ours == nullptr || peer == nullptr || peer->seconds <= 0.0)
            continue;
        const double oursMs = ours->seconds * 1e3, peerMs = peer->seconds * 1e3;
        const double ratio = oursMs / peerMs;
        const bool met = ratio <= 2.0 || (peerMs < 10.0 && oursMs - peerMs <= 10.0);
        if (!met)
            missed.push_back(files[i]);
        std::printf(
            "Read IGS / OpenCASCADE, %-40s %6.3f  (%.2f against %.2f ms, %+.2f ms): %s  (load %.2f)\n",
            (files[i] + (refused[i] ? " (refused)" : "")).c_str(), ratio, oursMs, peerMs, oursMs - peerMs,
            met ? "met" : "NOT met", ours->load.one);
    }
    std::printf("files missing the goal: %zu%s", missed.size(), missed.empty() ? "" : " (");
    for (size_t i = 0; i < missed.size(); ++i)
        std::printf("%s%s", i > 0 ? ", " : "", missed[i].c_str());
    std::printf("%s\n", missed.empty() ? "" : ")");
    return 0;
}
