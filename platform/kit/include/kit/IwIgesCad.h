#pragma once

// What Read IGS asks of the kit for a body style's CAD data: the IGES read and the placing of each brep.
// The document, its tests and its benchmark all call these, so that they measure the same work.

#include "kit/IwBrep.h"
#include "kit/IwContext.h"
#include "kit/IwExtent.h"
#include "kit/IwIges.h"
#include "kit/IwSurface.h"
#include "kit/IwTA.h"

// The CAD tolerance that every brep read for a body style is given.
constexpr double kIwCadTolerance = 0.1;

// Reads the IGES file's surfaces and breps (no curves) and appends them to the lists, with the report of the
// read: iwiges_ReadIges with a surface and a brep list and no curve list.
IwStatus iwiges_ReadCadData(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                            IwTA<IwBrep*>& breps, IwIgesReport& report);

// Gives the brep the CAD tolerance and returns its bounding box.
IwExtent3d iwiges_PlaceCadBrep(IwBrep& brep);
