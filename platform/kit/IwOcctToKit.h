#pragma once

// Conversion of OpenCASCADE shapes into the kit's own NURBS and B-rep types (IGES import only).

#include "kit/IwBrep.h"
#include "kit/IwCurve.h"
#include "kit/IwSurface.h"

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <string>

// The edge's 3-D curve over the edge's range as a NURBS curve. Fails for an edge without a 3-D curve.
IwStatus iwocct_CurveFromEdge(IwContext& context, const TopoDS_Edge& edge, IwCurve*& curve, std::string& why);
// The face's surface over the face's parameter bounds as a NURBS surface.
IwStatus iwocct_SurfaceFromFace(IwContext& context, const TopoDS_Face& face, IwSurface*& surface,
                                std::string& why);
// One brep from all faces of the shape: region 0 the infinite region, one further region per solid.
IwStatus iwocct_BrepFromShape(IwContext& context, const TopoDS_Shape& shape, IwBrep*& brep, std::string& why);
