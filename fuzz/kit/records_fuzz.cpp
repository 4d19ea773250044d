// Fuzz target: single NURBS curve and surface records. Byte 0 picks curve or surface, text or binary;
// a record that reads is evaluated over its parameter range.

#include "kit/IwKit.h"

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
    const IwFileType type = (bytes[0] & 1) != 0 ? IwFileType_Binary : IwFileType_Text;
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes + 1), size - 1), std::ios::binary);
    if ((bytes[0] & 2) == 0) {
        IwCurve* curve = nullptr;
        if (IwBrepData::ReadCurveFromFile(context, curve, in, type) == IW_SUCCESS && curve != nullptr) {
            IwExtent3d box;
            curve->CalculateBoundingBox(box);
            const IwExtent1d interval = curve->GetNaturalInterval();
            IwVector3d values[3];
            curve->Evaluate(interval.GetMin(), 2, values);
            curve->Evaluate(interval.GetMid(), 2, values);
            delete curve;
        }
    } else {
        IwSurface* surface = nullptr;
        if (IwBrepData::ReadSurfaceFromFile(context, surface, in, type) == IW_SUCCESS && surface != nullptr) {
            IwExtent3d box;
            surface->CalculateBoundingBox(box);
            const IwExtent2d domain = surface->GetNaturalUVDomain();
            IwVector3d normal;
            surface->EvaluateNormal(domain.GetMin(), normal);
            surface->EvaluateNormal(domain.GetMax(), normal);
            delete surface;
        }
    }
    return 0;
}
