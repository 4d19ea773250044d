#pragma once

// The kit's NURBS stores: control points of four components and clamped knot vectors.
//
// A control point always has four components x, y, z, w, held as the Cartesian position and the weight
// (x, y and z are not multiplied by w). A 2-D point holds IW_NO_Z in z, a polynomial point IW_NO_WEIGHT in w.

#include "kit/IwStatus.h"

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

constexpr double IW_NO_Z = DBL_MAX;
constexpr double IW_NO_WEIGHT = -DBL_MAX;
// Limits that every store keeps to; larger requests are refused.
constexpr int IW_MAX_DEGREE = 32;
constexpr int64_t IW_MAX_CONTROL_POINTS = 4 * 1024 * 1024;

struct IwPoint4d {
    double x = 0.0;
    double y = 0.0;
    double z = IW_NO_Z;
    double w = IW_NO_WEIGHT;
    bool operator==(const IwPoint4d& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

struct IwNurbsCurveStore {
    int32_t lastIndex = -1;               // n: control points 0..n
    int16_t degree = 0;                   // p
    std::vector<IwPoint4d> controlPoints; // n + 1 points
    std::vector<double> knots;            // n + p + 2 knots, indices 0..n+p+1

    // Sizes the store for last index n and degree p; refuses counts outside the limits.
    IwStatus Allocate(int64_t n, int64_t p);
    int32_t GetLastKnotIndex() const { return lastIndex + degree + 1; }
    bool IsRational() const { return !controlPoints.empty() && controlPoints[0].w != IW_NO_WEIGHT; }
    bool Is3d() const { return !controlPoints.empty() && controlPoints[0].z != IW_NO_Z; }
    // Checks sizes, finiteness, weights, markers and knots; why receives the reason of a refusal.
    IwStatus Validate(std::string* why = nullptr) const;
    bool operator==(const IwNurbsCurveStore& o) const {
        return lastIndex == o.lastIndex && degree == o.degree && controlPoints == o.controlPoints &&
               knots == o.knots;
    }
};

struct IwNurbsSurfaceStore {
    int32_t lastIndexU = -1;
    int32_t lastIndexV = -1;
    int16_t degreeU = 0;
    int16_t degreeV = 0;
    // (lastIndexU + 1) x (lastIndexV + 1) points, u index outer, v index inner.
    std::vector<IwPoint4d> controlPoints;
    std::vector<double> knotsU; // lastIndexU + degreeU + 2
    std::vector<double> knotsV; // lastIndexV + degreeV + 2

    IwStatus Allocate(int64_t nu, int64_t nv, int64_t pu, int64_t pv);
    IwPoint4d& At(int i, int j) { return controlPoints[static_cast<size_t>(i) * (lastIndexV + 1) + j]; }
    const IwPoint4d& At(int i, int j) const {
        return controlPoints[static_cast<size_t>(i) * (lastIndexV + 1) + j];
    }
    bool IsRational() const { return !controlPoints.empty() && controlPoints[0].w != IW_NO_WEIGHT; }
    IwStatus Validate(std::string* why = nullptr) const;
    bool operator==(const IwNurbsSurfaceStore& o) const {
        return lastIndexU == o.lastIndexU && lastIndexV == o.lastIndexV && degreeU == o.degreeU &&
               degreeV == o.degreeV && controlPoints == o.controlPoints && knotsU == o.knotsU &&
               knotsV == o.knotsV;
    }
};

namespace iwnurbs {

// Whether a curve's last control index n and degree p, or a surface's in u and v, lie within the limits
// every store keeps to.
bool CountsValid(int64_t n, int64_t p);
bool CountsValid(int64_t nu, int64_t nv, int64_t pu, int64_t pv);

// Knot span index of u in a clamped knot vector with last control index n and degree p; u is clamped to
// the domain [knots[p], knots[n + 1]].
int FindSpan(int n, int p, double u, const double* knots);
// Basis functions and their derivatives up to order nd at u in the given span: ders[k * (p + 1) + j] is the
// k-th derivative of N(span - p + j, p).
void BasisDerivatives(int span, double u, int p, int nd, const double* knots, double* ders);

} // namespace iwnurbs

namespace iwnurbs {

// Tessellation parameters over [a, b] for a clamped knot vector (last index n, degree p): a, every distinct
// knot strictly inside, b, and segmentsPerSpan - 1 evenly spaced parameters inside every span.
void SampleParameters(const std::vector<double>& knots, int n, int p, int segmentsPerSpan, double a, double b,
                      std::vector<double>& params);

} // namespace iwnurbs

namespace iwnurbs {

// A box that encloses the curve or surface: the control hull after refining every span into 32 by knot
// insertion (a NURBS with positive weights lies in the hull of its control points, and refinement draws the
// hull in towards the geometry).
void EnclosingBox(const IwNurbsCurveStore& store, double boxMin[3], double boxMax[3]);
void EnclosingBox(const IwNurbsSurfaceStore& store, double boxMin[3], double boxMax[3]);
// The same surface on a finer net: the knots xu and xv (each nondecreasing, inside the domain) inserted.
IwNurbsSurfaceStore RefinedSurface(const IwNurbsSurfaceStore& store, const std::vector<double>& xu,
                                   const std::vector<double>& xv);

} // namespace iwnurbs
