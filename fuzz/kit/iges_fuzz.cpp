// Fuzz target: an IGES file through the read that Read IGS makes (iwiges_ReadCadData: the structure check,
// the translation of surfaces and breps, and the report), then what Read IGS does with each brep right
// after: its tolerance, its box and the shaded tessellation of every face, through a cache manager as the
// program keeps one. A read that succeeds reports no more faces read than found.

#include "FuzzFile.h"

#include "kit/IwCacheMgrBrep.h"
#include "kit/IwIges.h"
#include "kit/IwIgesCad.h"
#include "kit/IwKit.h"
#include "kit/IwTA.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void Quiet(char*, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    fuzzing::MemoryFile file(bytes, size);
    IwContext context;
    IwCacheMgrBrep cache(100, 100, 100, 100);
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    IwIgesReport report;
    if (iwiges_ReadCadData(context, file.Path().c_str(), surfaces, breps, report) == IW_SUCCESS) {
        if (report.facesRead > report.facesFound || report.facesRead < 0)
            std::abort();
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
    return 0;
}
