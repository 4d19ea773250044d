#include "kit/IwIgesCad.h"

IwStatus iwiges_ReadCadData(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                            IwTA<IwBrep*>& breps, IwIgesReport& report) {
    return iwiges_ReadIges(context, fileName, nullptr, 1, &surfaces, 1, &breps, 1, 0, &report);
}

IwExtent3d iwiges_PlaceCadBrep(IwBrep& brep) {
    brep.SetTolerance(kIwCadTolerance);
    IwExtent3d box;
    brep.CalculateBoundingBox(box);
    return box;
}
