#pragma once

// Conversion of OpenCASCADE shapes into the kit's own NURBS and B-rep types (IGES import only).

#include "IwOcctFaceParameters.h"
#include "kit/IwBrep.h"
#include "kit/IwCurve.h"
#include "kit/IwSurface.h"

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Vec2d.hxx>

#include <string>
#include <vector>

// The edge's 3-D curve over the edge's range as a NURBS curve. Fails for an edge without a 3-D curve.
IwStatus iwocct_CurveFromEdge(IwContext& context, const TopoDS_Edge& edge, IwCurve*& curve, std::string& why);

// The face's surface over the face's parameter bounds as a NURBS surface. parameters, when given, receives
// how the face's curves on the surface map onto the converted surface.
IwStatus iwocct_SurfaceFromFace(IwContext& context, const TopoDS_Face& face, IwSurface*& surface,
                                std::string& why, IwOcctFaceParameters* parameters = nullptr);
struct IwOcctFaceLeftOut {
    TopoDS_Face face;
    std::string why;
};

// One brep from the faces of the shape: region 0 the infinite region, one further region per solid. A face
// that cannot be converted is left out, and added to leftOut when given; with no face left it fails.
IwStatus iwocct_BrepFromShape(IwContext& context, const TopoDS_Shape& shape, IwBrep*& brep, std::string& why,
                              std::vector<IwOcctFaceLeftOut>* leftOut = nullptr);
