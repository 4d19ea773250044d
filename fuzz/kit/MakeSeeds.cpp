// Writes the seed files of the part-file, record and reply targets from the IGES test files.
//   kit_fuzz_seeds <folder of curve126.igs, surface128.igs, trimmed144.igs> <fuzz/kit folder>

#include "kit/IwIges.h"
#include "kit/IwIgesReply.h"
#include "kit/IwKit.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Quiet(char*, void*) {}

// The texts of a read, as the helper sends them.
void Collect(char* text, void* messages) {
    const std::string body(text);
    auto* out = static_cast<std::string*>(messages);
    iwiges_AppendMessageHeader(*out, kIwIgesText, body.size());
    *out += body;
}

// The helper's reply to the read of an IGES file, made as the helper makes it: the texts, then the result.
// Selector bytes: the chunk size and the allowance of the reply target.
bool WriteReplySeed(const std::string& igs, const std::string& path, char chunk, char allowance) {
    std::string reply;
    iwgfx_SetDebugPrintCallBack(&Collect, &reply);
    iwos_ClearLastErrorMessage();
    IwContext context;
    IwIgesOutcome outcome;
    outcome.status = iwiges_ReadIges(context, igs.c_str(), nullptr, 1, &outcome.surfaces, 1, &outcome.breps,
                                     1, 0, &outcome.report);
    outcome.lastError = iwos_GetLastErrorMessage();
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    std::string body;
    if (!iwiges_WriteOutcome(body, context, outcome)) {
        return false;
    }
    iwiges_AppendMessageHeader(reply, kIwIgesResult, body.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(chunk);
    out.put(allowance);
    out << reply << body;
    return static_cast<bool>(out);
}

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
    // The helper's replies: a brep with its progress texts, all at once within the default allowance; a
    // refused read of a missing file (its reason and error report), in chunks of 7 bytes within 64 KB.
    if (!WriteReplySeed(data + "/trimmed144.igs", out + "/reply-corpus/trimmed144", '\xff', '\xff') ||
        !WriteReplySeed(data + "/missing.igs", out + "/reply-corpus/refused-missing-file", 6, 8)) {
        std::fprintf(stderr, "cannot write the reply seeds\n");
        return 1;
    }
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
