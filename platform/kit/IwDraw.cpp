// Tessellated drawing of curves, surfaces and breps.

#include "IwGfxOutput.h"
#include "kit/IwBrep.h"
#include "kit/IwCacheMgrBrep.h"
#include "kit/IwCurve.h"
#include "kit/IwGfx.h"
#include "kit/IwSurface.h"
#include "kit/IwTessellate.h"

#include <algorithm>
#include <cmath>

namespace {

using TrimLoops = IwTrimLoops;

constexpr int kIsoLinesPerDirection = 4;
constexpr int kNormalsPerDirection = 5;

bool IsDegenerate(const std::vector<IwVector3d>& points) {
    double size = 0.0;
    for (const IwVector3d& p : points) {
        size = std::max(size, p.DistanceBetween(points.front()));
    }
    return size <= 1e-12;
}

IwExtent2d Intersect(const IwExtent2d& a, const IwExtent2d& b) {
    IwVector2d lo(std::max(a.GetMin().x, b.GetMin().x), std::max(a.GetMin().y, b.GetMin().y));
    IwVector2d hi(std::min(a.GetMax().x, b.GetMax().x), std::min(a.GetMax().y, b.GetMax().y));
    if (hi.x < lo.x || hi.y < lo.y) {
        return b;
    }
    return {lo, hi};
}

// Parameter intervals of the iso-line u = fixed (direction 0) or v = fixed (direction 1) inside the trim
// loops, by the even-odd rule on the line's crossings with the loops' edges.
std::vector<std::pair<double, double>> IsoIntervals(const TrimLoops& loops, int direction, double fixed,
                                                    const IwExtent1d& range) {
    if (loops.empty()) {
        return {{range.GetMin(), range.GetMax()}};
    }
    auto across = [direction](const IwVector2d& p) { return direction == 0 ? p.x : p.y; };
    auto along = [direction](const IwVector2d& p) { return direction == 0 ? p.y : p.x; };
    std::vector<double> crossings;
    for (const auto& loop : loops) {
        for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            const IwVector2d& a = loop[j];
            const IwVector2d& b = loop[i];
            if ((across(a) > fixed) != (across(b) > fixed)) {
                double t = (fixed - across(a)) / (across(b) - across(a));
                crossings.push_back(along(a) + t * (along(b) - along(a)));
            }
        }
    }
    std::sort(crossings.begin(), crossings.end());
    std::vector<std::pair<double, double>> intervals;
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        double s = std::max(crossings[k], range.GetMin());
        double e = std::min(crossings[k + 1], range.GetMax());
        if (e > s) {
            intervals.emplace_back(s, e);
        }
    }
    return intervals;
}

// Sends the iso-line u = const (direction 0) or v = const (direction 1) over the domain, one polyline per
// interval inside the trim loops.
void DrawIsoLine(const IwSurface& surface, const IwExtent2d& domain, const TrimLoops& loops, int direction,
                 double fixed) {
    const IwExtent1d range = direction == 0 ? domain.GetVInterval() : domain.GetUInterval();
    for (auto [start, end] : IsoIntervals(loops, direction, fixed, range)) {
        std::vector<double> params;
        surface.GetSampleParameters(direction == 0 ? 1 : 0, {start, end}, params);
        std::vector<IwVector3d> points;
        for (double t : params) {
            points.push_back(
                surface.EvaluatePoint(direction == 0 ? IwVector2d(fixed, t) : IwVector2d(t, fixed)));
        }
        iwgfx_EmitPolyline(points);
    }
}

// Interior iso-lines, normals and OpenGL faces of one surface region by the current modes.
void DrawSurfaceRegion(const IwSurface& surface, const IwExtent2d& domain, const TrimLoops& loops) {
    const int topology = iwtopo_GetDrawingMode();
    if (topology == 3) {
        for (int i = 1; i <= kIsoLinesPerDirection; ++i) {
            double f = double(i) / (kIsoLinesPerDirection + 1);
            DrawIsoLine(surface, domain, loops, 0, domain.GetUInterval().Evaluate(f));
            DrawIsoLine(surface, domain, loops, 1, domain.GetVInterval().Evaluate(f));
        }
    } else if (topology == 4) {
        IwExtent3d box;
        surface.CalculateBoundingBox(box);
        double length = 0.05 * box.GetSize().Length();
        iwgfx_EmitColour(1.0, 0.0, 1.0);
        for (int i = 0; i < kNormalsPerDirection; ++i) {
            for (int j = 0; j < kNormalsPerDirection; ++j) {
                IwVector2d uv(domain.GetUInterval().Evaluate((i + 0.5) / kNormalsPerDirection),
                              domain.GetVInterval().Evaluate((j + 0.5) / kNormalsPerDirection));
                IwVector3d normal;
                if (!iwtess_InsideTrim(loops, uv) || surface.EvaluateNormal(uv, normal) != IW_SUCCESS) {
                    continue;
                }
                IwVector3d p = surface.EvaluatePoint(uv);
                iwgfx_EmitPolyline({p, p + normal * length});
            }
        }
    }
    const int shaded = iwgfx_GetShadedMode();
    if (!iwgfx_GetOpenGLOutput() || (shaded != 0 && shaded != 1)) {
        return;
    }
    IwTriangles triangles;
    iwtess_SurfaceRegion(surface, domain, loops, triangles);
    iwgfx_EmitColour(0.7, 0.7, 0.7);
    iwgfx_EmitTriangles(triangles.vertices, triangles.normals, shaded == 1);
}

} // namespace

IwStatus IwCurve::DrawWDeriv(const IwExtent1d& interval, int option) const {
    std::vector<IwVector3d> points;
    Tessellate(interval, points);
    iwgfx_EmitColour(1.0, 0.5, 0.5);
    iwgfx_EmitPolyline(points);
    if (option == 1 && points.size() >= 2) {
        IwExtent3d box;
        for (const IwVector3d& p : points) {
            box.AddPoint(p);
        }
        double length = 0.05 * box.GetSize().Length();
        for (size_t i = 0; i < points.size(); ++i) {
            double t = interval.Evaluate(double(i) / double(points.size() - 1));
            IwVector3d values[2];
            Evaluate(t, 1, values);
            if (values[1].Unitize() == IW_SUCCESS) {
                iwgfx_EmitPolyline({values[0], values[0] + values[1] * length});
            }
        }
    }
    return IW_SUCCESS;
}

IwStatus IwSurface::Draw() const {
    const IwExtent2d domain = GetNaturalUVDomain();
    iwgfx_EmitColour(0.0, 1.0, 1.0);
    // The four boundary curves, each once; a boundary collapsed to a point draws nothing.
    for (int side = 0; side < 4; ++side) {
        int direction = side < 2 ? 0 : 1;
        double fixed = direction == 0 ? (side == 0 ? domain.GetMin().x : domain.GetMax().x)
                                      : (side == 2 ? domain.GetMin().y : domain.GetMax().y);
        std::vector<double> params;
        GetSampleParameters(direction == 0 ? 1 : 0,
                            direction == 0 ? domain.GetVInterval() : domain.GetUInterval(), params);
        std::vector<IwVector3d> points;
        for (double t : params) {
            points.push_back(EvaluatePoint(direction == 0 ? IwVector2d(fixed, t) : IwVector2d(t, fixed)));
        }
        if (!IsDegenerate(points)) {
            iwgfx_EmitPolyline(points);
        }
    }
    DrawSurfaceRegion(*this, domain, {});
    return IW_SUCCESS;
}

IwStatus IwBrep::Draw() const {
    iwgfx_EmitColour(1.0, 1.0, 0.0);
    for (const IwEdgeData& edge : m_tables.edges) {
        std::vector<IwVector3d> points;
        m_curves3d[static_cast<int>(edge.curve)]->Tessellate(edge.interval, points);
        iwgfx_EmitPolyline(points);
    }
    const bool faceWork =
        iwtopo_GetDrawingMode() == 3 || iwtopo_GetDrawingMode() == 4 ||
        (iwgfx_GetOpenGLOutput() && (iwgfx_GetShadedMode() == 0 || iwgfx_GetShadedMode() == 1));
    if (!faceWork) {
        return IW_SUCCESS;
    }
    const bool trimmed = iwsurf_GetDrawingMode() == 2;
    for (int f = 0; f < m_tables.faces.GetSize(); ++f) {
        const IwSurface& surface = *m_surfaces[static_cast<int>(m_tables.faces[f].surface)];
        TrimLoops loops;
        IwExtent2d domain = surface.GetNaturalUVDomain();
        if (trimmed) {
            domain = GetFaceRegion(f, loops);
        }
        DrawSurfaceRegion(surface, domain, loops);
    }
    return IW_SUCCESS;
}

IwExtent2d IwBrep::GetFaceRegion(int face, IwTrimLoops& loops) const {
    const IwSurface& surface = *m_surfaces[static_cast<int>(m_tables.faces[face].surface)];
    GetFaceTrimLoops(face, loops);
    return Intersect(m_tables.faces[face].uvDomain, surface.GetNaturalUVDomain());
}

void IwBrep::TessellateFace(int face, IwTriangles& triangles) const {
    IwTrimLoops loops;
    const IwExtent2d domain = GetFaceRegion(face, loops);
    iwtess_SurfaceRegion(*m_surfaces[static_cast<int>(m_tables.faces[face].surface)], domain, loops,
                         triangles);
}
