#pragma once
// The demo's body styles made with OpenCASCADE: each body's faces are trimmed B-spline surfaces; the
// body is written as IGES (trimmed surfaces) and as a RAW triangle mesh whose triangles lie within a
// set distance of those surfaces.

#include "demo/BodyStyles.h"

#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <string>

namespace demo {

// The solid of a style. Throws std::runtime_error when OpenCASCADE cannot make it.
TopoDS_Shape MakeBody(const BodyStyleShape& style);

// Writes the body's faces as IGES trimmed surfaces (millimetres). Throws on failure.
void WriteIges(const TopoDS_Shape& body, const std::string& path);

// Writes the RAW mesh of the body: one triangle a line, every triangle within deflection of the
// surfaces. Returns the number of triangles. Throws on failure.
std::size_t WriteRawMesh(const TopoDS_Shape& body, double deflection, const std::string& path);

// Reads the body back from an IGES file. Throws when it cannot be read.
TopoDS_Shape ReadIges(const std::string& path);

// Distance from a point to the body's surface.
double DistanceToSurface(const TopoDS_Shape& body, double x, double y, double z);

} // namespace demo
