#pragma once

// Triangles of a surface region, as the kit's shaded drawing draws them.

#include "kit/IwExtent.h"
#include "kit/IwSurface.h"

#include <vector>

// Closed polygons in a surface's parameter space; a point is inside the region they bound when a ray from it
// crosses them an odd number of times, so outer and inner loops may run either way.
using IwTrimLoops = std::vector<std::vector<IwVector2d>>;

// Triangles, three vertices each, with a unit normal at every vertex.
struct IwTriangles {
    // false: only the vertices are wanted (normals stays empty), which spares the normals' evaluation.
    bool withNormals = true;
    std::vector<IwVector3d> vertices;
    std::vector<IwVector3d> normals;
    // Sum of the triangles' areas.
    double Area() const;
};

// Appends the triangles of the part of the domain that lies inside the trim loops (no loops: the whole
// domain) to out.
void iwtess_SurfaceRegion(const IwSurface& surface, const IwExtent2d& domain, const IwTrimLoops& loops,
                          IwTriangles& out);

// Adds to box the vertices of the triangles that iwtess_SurfaceRegion gives for the same region, without
// keeping the triangles.
void iwtess_SurfaceRegionExtent(const IwSurface& surface, const IwExtent2d& domain, const IwTrimLoops& loops,
                                IwExtent3d& box);

// Whether the point lies inside the trim loops (no loops: everywhere).
bool iwtess_InsideTrim(const IwTrimLoops& loops, const IwVector2d& point);
