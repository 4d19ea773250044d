#pragma once

// What a read of an IGES file gives its caller, through the helper process that Read IGS uses and in this
// process, and damaged copies of the corpus files to read.

#include "kit_test_support.h"

#include "kit/IwExtent.h"
#include "kit/IwIges.h"
#include "kit/IwIgesCad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kittest {

inline std::string CorpusFile(const std::string& name) {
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

inline std::string Describe(const IwBrep& brep) {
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

// The whole outcome as text, one item a line, for comparing reads made in different processes.
inline std::string Describe(const Outcome& outcome) {
    std::string text = "status " + std::to_string(outcome.status) + "\nreason " + outcome.report.reason +
                       "\nfaces found " + std::to_string(outcome.report.facesFound) + ", read " +
                       std::to_string(outcome.report.facesRead) + "\nsurfaces " +
                       std::to_string(outcome.surfaces) + "\nobjects " + std::to_string(outcome.objects) +
                       "\nlast error " + outcome.lastError + "\n";
    for (const std::string& notice : outcome.report.notices) {
        text += "notice " + notice + "\n";
    }
    for (const std::string& brep : outcome.breps) {
        text += "brep " + brep + "\n";
    }
    for (const std::string& line : outcome.texts) {
        text += "text " + line;
    }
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

// The read that Read IGS makes, through the helper.
inline Outcome ReadCadData(const std::string& path, const IwIgesLimits& limits = {}) {
    return ReadWith([&](IwContext& context, KitLists& lists, IwIgesReport& report) {
        return iwiges_ReadCadData(context, path.c_str(), lists.surfaces, lists.breps, report, limits);
    });
}

// The same read in this process.
inline Outcome ReadHere(const std::string& path) {
    return ReadWith([&](IwContext& context, KitLists& lists, IwIgesReport& report) {
        return iwiges_ReadIges(context, path.c_str(), nullptr, 1, &lists.surfaces, 1, &lists.breps, 1, 0,
                               &report);
    });
}

// A copy of a corpus file with one change to its lines, in the folder.
inline std::string CorpusCopy(const TempDir& dir, const std::string& corpus, const std::string& name,
                              const std::function<void(std::vector<std::string>&)>& change) {
    std::ifstream in(CorpusFile(corpus), std::ios::binary);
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

} // namespace kittest
