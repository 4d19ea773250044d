// The read that Read IGS makes translates in a process of its own: a translator that crashes, runs too long
// or takes too much memory is a refusal with its reason, and the program reads on. What that read hands back
// is what the same read in this process makes.

#include "kit_test_support.h"

#include "kit/IwExtent.h"
#include "kit/IwIges.h"
#include "kit/IwIgesCad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace kittest;

namespace {

std::string CorpusFile(const std::string& name) {
    return test_support::SourcePath("tests/kit/iges-corpus/" + name);
}

// Everything a read gives its caller: status, report, debug texts, last error report and the breps.
struct Outcome {
    IwStatus status = IW_ERR_GENERAL;
    IwIgesReport report;
    std::vector<std::string> texts;
    std::string lastError;
    std::vector<std::string> breps; // per brep: its counts, tolerance and box
    int surfaces = 0;
    long objects = 0; // kit objects alive in the context after the read
};

std::string Describe(const IwBrep& brep) {
    IwExtent3d box;
    brep.CalculateBoundingBox(box);
    char text[512];
    std::snprintf(text, sizeof text,
                  "%d faces %d edges %d vertices, tolerance %.17g, box %.17g %.17g %.17g %.17g %.17g %.17g",
                  brep.GetFaceCount(), brep.GetEdgeCount(), brep.GetVertexCount(), brep.GetTolerance(),
                  box.GetMin().x, box.GetMin().y, box.GetMin().z, box.GetMax().x, box.GetMax().y,
                  box.GetMax().z);
    return text;
}

template <typename Read>
Outcome ReadWith(const Read& read) {
    Outcome outcome;
    IwContext context;
    {
        KitLists lists;
        DebugCapture debug;
        iwos_ClearLastErrorMessage();
        outcome.status = read(context, lists, outcome.report);
        outcome.texts = debug.texts();
        outcome.lastError = iwos_GetLastErrorMessage();
        for (const IwBrep* brep : lists.breps) {
            outcome.breps.push_back(Describe(*brep));
        }
        outcome.surfaces = lists.surfaces.GetSize();
        outcome.objects = context.GetObjectCount();
    }
    EXPECT_EQ(context.GetObjectCount(), 0);
    return outcome;
}

Outcome ReadCadData(const std::string& path, const IwIgesLimits& limits = {}) {
    return ReadWith([&](IwContext& context, KitLists& lists, IwIgesReport& report) {
        return iwiges_ReadCadData(context, path.c_str(), lists.surfaces, lists.breps, report, limits);
    });
}

// The same read in this process.
Outcome ReadHere(const std::string& path) {
    return ReadWith([&](IwContext& context, KitLists& lists, IwIgesReport& report) {
        return iwiges_ReadIges(context, path.c_str(), nullptr, 1, &lists.surfaces, 1, &lists.breps, 1, 0,
                               &report);
    });
}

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
    std::ifstream in(CorpusFile("bug33327.igs"), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    change(lines);
    const std::string path = dir.File(name);
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) {
        out << line << '\n';
    }
    return path;
}

} // namespace

// Two damaged copies of a real file on which OpenCASCADE's translator dereferences a null pointer.
TEST(KitIgesTranslatorFaults, ACrashOfTheTranslatorIsARefusalAndTheReadGoesOn) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> change;
    };
    const Case cases[] = {
        {"a shell naming a face that is a shell (dies in IGESSolid_Shell::NbFaces)",
         [](std::vector<std::string>& lines) {
             for (std::string& line : lines) {
                 if (line.rfind("514,1,139,0;", 0) == 0) {
                     line.replace(0, 12, "139,1,514,0;");
                     return;
                 }
             }
             FAIL() << "no shell record 514,1,139,0;";
         }},
        {"columns 41-48 and 49-56 of a loop's parameter record swapped (dies in "
         "IGESSolid_ToolLoop::ReadOwnParams)",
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
         }},
    };
    for (const Case& c : cases) {
        const std::string path = Mutated(dir, "damaged.igs", c.change);
        const Outcome refused = ReadCadData(path);
        EXPECT_EQ(refused.status, IW_ERR_GENERAL) << c.name;
        EXPECT_TRUE(Contains(refused.report.reason, "The IGES translator crashed ("))
            << c.name << ": " << refused.report.reason;
        EXPECT_TRUE(refused.breps.empty()) << c.name;
        // The progress of the read up to the crash, then the kit's error report naming the file.
        ASSERT_FALSE(refused.texts.empty()) << c.name;
        EXPECT_EQ(refused.texts.front(), "Reading IGES file: 0%\n") << c.name;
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

// What the read in a child hands back is what the same read makes in this process, texts included: every
// IGES file of the corpus and of the test data, a file that is no IGES file and one that is missing.
TEST(KitIgesTranslatorFaults, TheChildsReadIsTheReadOfThisProcess) {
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
        const Outcome child = ReadCadData(file);
        const Outcome here = ReadHere(file);
        EXPECT_EQ(child.status, here.status) << file;
        EXPECT_EQ(child.report.reason, here.report.reason) << file;
        EXPECT_EQ(child.report.notices, here.report.notices) << file;
        EXPECT_EQ(child.report.facesFound, here.report.facesFound) << file;
        EXPECT_EQ(child.report.facesRead, here.report.facesRead) << file;
        EXPECT_EQ(child.texts, here.texts) << file;
        EXPECT_EQ(child.lastError, here.lastError) << file;
        EXPECT_EQ(child.breps, here.breps) << file;
        EXPECT_EQ(child.surfaces, here.surfaces) << file;
        EXPECT_EQ(child.objects, here.objects) << file;
    }
}
