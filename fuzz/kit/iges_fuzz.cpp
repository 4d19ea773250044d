// Fuzz target: the IGES structure check, and for what it lets through the import into curves, surfaces and
// breps, then what Read IGS does with each brep right after: its tolerance, its box and the shaded
// tessellation of every face, through a cache manager as the program keeps one. The check stands between
// any file and the translator, so the import must never fail other than with a status.

#include "FuzzFile.h"

#include "kit/IwCacheMgrBrep.h"
#include "kit/IwIges.h"
#include "kit/IwIgesCad.h"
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
    IwCacheMgrBrep cache(100, 100, 100, 100);
    IwTA<IwCurve*> curves;
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    if (iwiges_ReadIges(context, file.Path().c_str(), &curves, 1, &surfaces, 1, &breps, 1, 0) == IW_SUCCESS) {
        IwExtent3d extent;
        for (IwBrep* brep : breps) {
            extent.Union(iwiges_PlaceCadBrep(*brep), extent);
            for (int face = 0; face < brep->GetFaceCount(); ++face) {
                IwTriangles triangles;
                brep->TessellateFace(face, triangles);
            }
        }
        IwVector3d centre;
        double radius = 0.0;
        extent.ComputeSphereBound(centre, radius);
    }
    DeleteAll(breps);
    DeleteAll(surfaces);
    DeleteAll(curves);
    return 0;
}
