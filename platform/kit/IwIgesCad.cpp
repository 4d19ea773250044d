#include "kit/IwIgesCad.h"
#include "IwIgesHelperRead.h"

IwStatus iwiges_ReadCadData(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                            IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits) {
#ifdef IW_IGES_TRANSLATE_IN_PROCESS
    (void)limits;
    return iwiges_ReadIges(context, fileName, nullptr, 1, &surfaces, 1, &breps, 1, 0, &report);
#else
    return iwiges_ReadInHelper(context, fileName, surfaces, breps, report, limits);
#endif
}

IwExtent3d iwiges_PlaceCadBrep(IwBrep& brep) {
    brep.SetTolerance(kIwCadTolerance);
    IwExtent3d box;
    brep.CalculateBoundingBox(box);
    return box;
}
