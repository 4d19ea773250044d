// Fuzz target: the B-rep data text reader, then the topology built from what it accepts and its drawing.

#include "kit/IwKit.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {
void Quiet(char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    IwContext context;
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes), size), std::ios::binary);
    IwBrepData* data = nullptr;
    if (IwBrepData::ReadFromStream(context, in, data, IwFileType_Text) == IW_SUCCESS) {
        IwBrep brep(context);
        if (brep.MakeTopologyFromData(*data) == IW_SUCCESS) {
            IwExtent3d box;
            brep.CalculateBoundingBox(box);
            brep.Draw();
        }
        delete data;
    }
    return 0;
}
