// Writes the seed files of the part-file and record targets from the IGES test files.
//   kit_fuzz_seeds <folder of curve126.igs, surface128.igs, trimmed144.igs> <fuzz/kit folder>

#include "kit/IwIges.h"
#include "kit/IwKit.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Quiet(char*, void*) {}

bool WriteSeed(const std::string& path, char selector, const std::string& body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(selector);
    out << body;
    return static_cast<bool>(out);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <igs folder> <fuzz/kit folder>\n", argv[0]);
        return 2;
    }
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    const std::string data = argv[1];
    const std::string out = argv[2];
    IwContext context;
    IwTA<IwCurve*> curves;
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    for (const char* name : {"curve126.igs", "surface128.igs", "trimmed144.igs"}) {
        const std::string path = data + "/" + name;
        if (iwiges_ReadIges(context, path.c_str(), &curves, 1, &surfaces, 1, &breps, 1, 0) != IW_SUCCESS) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
    }
    if (curves.GetSize() < 1 || surfaces.GetSize() < 1 || breps.GetSize() < 1) {
        std::fprintf(stderr, "the IGES files hold no curve, surface or brep\n");
        return 1;
    }
    bool ok = true;
    IwTA<long> trees;
    trees.Add(-1);
    trees.Add(0);
    const struct {
        IwFileType type;
        char selector;
        const char* name;
    } parts[] = {{IwFileType_Text, 0, "part-text"}, {IwFileType_Binary, 1, "part-binary"}};
    for (const auto& p : parts) {
        const std::string temporary = out + "/part.tmp";
        ok = ok && IwBrepData::WritePartToFile(temporary.c_str(), curves, surfaces, trees, breps, p.type) ==
                       IW_SUCCESS;
        ok = ok && WriteSeed(out + "/part-corpus/" + p.name, p.selector, Slurp(temporary));
        std::remove(temporary.c_str());
    }
    for (IwFileType type : {IwFileType_Text, IwFileType_Binary}) {
        const char binary = type == IwFileType_Binary ? 1 : 0;
        std::ostringstream curve(std::ios::binary);
        ok = ok && IwBrepData::WriteCurveToFile(curves[0], curve, type) == IW_SUCCESS;
        ok = ok &&
             WriteSeed(out + "/records-corpus/curve" + (binary ? "-binary" : "-text"), binary, curve.str());
        std::ostringstream surface(std::ios::binary);
        ok = ok && IwBrepData::WriteSurfaceToFile(surfaces[0], surface, type) == IW_SUCCESS;
        ok = ok && WriteSeed(out + "/records-corpus/surface" + (binary ? "-binary" : "-text"),
                             static_cast<char>(2 | binary), surface.str());
    }
    for (IwBrep* brep : breps)
        delete brep;
    for (IwSurface* surface : surfaces)
        delete surface;
    for (IwCurve* curve : curves)
        delete curve;
    return ok ? 0 : 1;
}
