#pragma once

// Helpers shared by the kit tests: a temporary folder, polyline and debug-text capture, owned kit lists.

#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"
#include "kit/IwContext.h"
#include "kit/IwCurve.h"
#include "kit/IwGfx.h"
#include "kit/IwStatus.h"
#include "kit/IwSurface.h"
#include "kit/IwTA.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kittest {

class TempDir : public test_support::TempDir {
public:
    TempDir() : test_support::TempDir("kit-test") {}
};

inline std::string DataFile(const std::string& name) {
    return test_support::SourcePath() + "/tests/kit/data/" + name;
}

// A file's bytes as they are on disk.
inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using Polyline = std::vector<IwVector3d>;

// Installs itself as the polyline receiver and collects every polyline; removes itself when destroyed.
class PolylineCapture {
public:
    PolylineCapture() {
        Lines().clear();
        iwgfx_SetDrawPolyLineCallBack(&Receive);
    }
    ~PolylineCapture() { iwgfx_SetDrawPolyLineCallBack(nullptr); }
    std::vector<Polyline>& lines() { return Lines(); }

private:
    static std::vector<Polyline>& Lines() {
        static std::vector<Polyline> lines;
        return lines;
    }
    static void Receive(double* points, long count) {
        Polyline line;
        for (long i = 0; i < count; ++i) {
            line.emplace_back(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
        }
        Lines().push_back(line);
    }
};

// Collects the kit's debug texts while alive.
class DebugCapture {
public:
    DebugCapture() { iwgfx_SetDebugPrintCallBack(&Receive, &m_texts); }
    ~DebugCapture() { iwgfx_SetDebugPrintCallBack(nullptr, nullptr); }
    const std::vector<std::string>& texts() const { return m_texts; }

private:
    static void Receive(char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(text);
    }
    std::vector<std::string> m_texts;
};

// The three lists an IGES read fills; the objects are deleted with the lists.
struct KitLists {
    IwTA<IwCurve*> curves;
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    ~KitLists() {
        DeleteAll(curves);
        DeleteAll(surfaces);
        DeleteAll(breps);
    }
};

// A part file read back: the objects read, in a context of their own, and the debug texts printed while
// the part was written and read.
struct PartReadBack {
    IwContext context;
    KitLists read;
    IwTA<long> trees;
    DebugCapture debug;
};

// Writes a part's lists and trees to path in the given form and reads the file back into back. Call
// through ASSERT_NO_FATAL_FAILURE.
inline void WriteAndReadPart(const std::string& path, const KitLists& part, const IwTA<long>& trees,
                             IwFileType type, PartReadBack& back) {
    ASSERT_EQ(IwBrepData::WritePartToFile(path.c_str(), part.curves, part.surfaces, trees, part.breps, type),
              IW_SUCCESS)
        << iwos_GetLastErrorMessage();
    ASSERT_EQ(IwBrepData::ReadPartFromFile(back.context, path.c_str(), back.read.curves, back.read.surfaces,
                                           back.trees, back.read.breps, type),
              IW_SUCCESS)
        << iwos_GetLastErrorMessage();
}

// Sets the drawing modes for the duration of a test and restores the defaults afterwards.
struct DrawingModes {
    DrawingModes(int surface, int shaded, int topology) {
        iwsurf_SetDrawingMode(surface);
        iwgfx_SetShadedMode(shaded);
        iwtopo_SetDrawingMode(topology);
    }
    ~DrawingModes() { iwgfx_Initialize(); }
};

} // namespace kittest
