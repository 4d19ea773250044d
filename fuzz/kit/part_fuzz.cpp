// Fuzz target: IW part files (text and binary) and the binary B-rep data form. Byte 0 picks the reader;
// what a read accepts is built into topology and measured.

#include "FuzzFile.h"

#include "kit/IwKit.h"
#include "kit/IwTA.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {
void Quiet(char*, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1)
        return 0;
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    IwContext context;
    const uint8_t* data = bytes + 1;
    const size_t length = size - 1;
    switch (bytes[0] % 3) {
    case 0:
    case 1: {
        fuzzing::MemoryFile file(data, length);
        IwTA<IwCurve*> curves;
        IwTA<IwSurface*> surfaces;
        IwTA<long> trees;
        IwTA<IwBrep*> breps;
        const IwFileType type = bytes[0] % 3 == 0 ? IwFileType_Text : IwFileType_Binary;
        if (IwBrepData::ReadPartFromFile(context, file.Path().c_str(), curves, surfaces, trees, breps,
                                         type) == IW_SUCCESS) {
            for (IwBrep* brep : breps) {
                IwExtent3d box;
                brep->CalculateBoundingBox(box);
            }
        }
        DeleteAll(breps);
        DeleteAll(surfaces);
        DeleteAll(curves);
        break;
    }
    default: {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), length), std::ios::binary);
        IwBrepData* brepData = nullptr;
        if (IwBrepData::ReadFromStream(context, in, brepData, IwFileType_Binary) == IW_SUCCESS) {
            IwBrep brep(context);
            if (brep.MakeTopologyFromData(*brepData) == IW_SUCCESS) {
                IwExtent3d box;
                brep.CalculateBoundingBox(box);
            }
            delete brepData;
        }
        break;
    }
    }
    return 0;
}
