// Fuzz target: the IGES structure check, and for what it lets through the import into curves, surfaces and
// breps. The check stands between any file and the translator, so the import must never fail other than
// with a status.

#include "FuzzFile.h"

#include "kit/IwIges.h"
#include "kit/IwIgesCheck.h"
#include "kit/IwKit.h"
#include "kit/IwTA.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
void Quiet(char*, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    std::string why;
    if (iwiges_CheckStructure(std::string(reinterpret_cast<const char*>(bytes), size), why) != IW_SUCCESS)
        return 0;
    fuzzing::MemoryFile file(bytes, size);
    IwContext context;
    IwTA<IwCurve*> curves;
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    iwiges_ReadIges(context, file.Path().c_str(), &curves, 1, &surfaces, 1, &breps, 1, 0);
    DeleteAll(breps);
    DeleteAll(surfaces);
    DeleteAll(curves);
    return 0;
}
