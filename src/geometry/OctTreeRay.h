#pragma once

#include "geometry/OctTreeBox.h"
#include "kit/IwVector3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The state of one ray query of the octree: the ray, its reciprocal direction, and the nearest hit
// found so far.
class OctTreeRay {
public:
    OctTreeRay(const IwVector3d& rayOrigin, const IwVector3d& rayDirection, const OctTreeBox& rootBox)
        : origin(rayOrigin), direction(rayDirection), directionLengthSquared(rayDirection.LengthSquared()) {
        for (int i = 0; i < 3; ++i) {
            m_inverse[i] = rayDirection[i] != 0.0 ? 1.0 / rayDirection[i] : 0.0;
            // Along an axis without direction the huge slope keeps a start inside the slab at a parameter
            // of at most 0 and puts a start outside it beyond any hit, with no infinity times zero.
            m_slope[i] = rayDirection[i] != 0.0 ? m_inverse[i] : 1e300;
            m_near[i] = rayDirection[i] < 0.0 ? i + 3 : i;
            m_far[i] = rayDirection[i] < 0.0 ? i : i + 3;
            start[i] = rayOrigin[i];
            along[i] = rayDirection[i] != 0.0;
            positive[i] = rayDirection[i] > 0.0;
            reciprocal[i] = along[i] ? 1.0 / rayDirection[i] : 1.0;
        }
        m_margin = RoundingMargin(rootBox);
        const double longest =
            std::max({std::fabs(rayDirection.x), std::fabs(rayDirection.y), std::fabs(rayDirection.z)});
        originReach = std::max({std::fabs(rayOrigin.x), std::fabs(rayOrigin.y), std::fabs(rayOrigin.z)});
        filterUsable = longest > 0.0 && std::isfinite(longest) && originReach < kFilterReach;
        for (int i = 0; i < 3; ++i) {
            filterOrigin[i] = static_cast<float>(rayOrigin[i]);
            filterDirection[i] = filterUsable ? static_cast<float>(rayDirection[i] / longest) : 0.0f;
        }
    }

    // Coordinates at or beyond this magnitude leave no room for the single-precision prefilter of the
    // leaf triangles, which is then skipped.
    static constexpr double kFilterReach = 1e15;

    // Boxes are widened by this margin so that a hit on a box face is never pruned by rounding.
    static double RoundingMargin(const OctTreeBox& box) {
        const double extent = (box.xMax - box.xMin) + (box.yMax - box.yMin) + (box.zMax - box.zMin);
        const double magnitude =
            std::max({std::fabs(box.xCentre), std::fabs(box.yCentre), std::fabs(box.zCentre)});
        return 1e-9 * (extent + magnitude);
    }

    // Whether the ray meets the box, already widened by the margin, between its start and the nearest
    // hit so far; bounds holds the low corner, then the high one. On an axis the ray runs parallel to,
    // a start on the box's face counts as inside.
    bool CrossesWidened(const float bounds[6]) const {
        const double inX = (bounds[m_near[0]] - origin.x) * m_slope[0];
        const double inY = (bounds[m_near[1]] - origin.y) * m_slope[1];
        const double inZ = (bounds[m_near[2]] - origin.z) * m_slope[2];
        const double outX = (bounds[m_far[0]] - origin.x) * m_slope[0];
        const double outY = (bounds[m_far[1]] - origin.y) * m_slope[1];
        const double outZ = (bounds[m_far[2]] - origin.z) * m_slope[2];
        const double in = std::max(std::max(inX, inY), std::max(inZ, 0.0));
        const double out = std::min(std::min(outX, outY), std::min(outZ, nearest));
        return in <= out;
    }

    // CrossesWidened for four boxes at once, bounds[i][box] holding what bounds[i] holds there, with the
    // same arithmetic; bit b of the result is set when the ray crosses box b.
    unsigned CrossingLanes(const float (&bounds)[6][4]) const {
        using Pair = double __attribute__((vector_size(2 * sizeof(double))));
        unsigned lanes = 0;
        for (int half = 0; half < 2; ++half) {
            const auto load = [&bounds, half](int i) {
                return Pair{bounds[i][2 * half], bounds[i][2 * half + 1]};
            };
            // As std::max and std::min, NaN included.
            const auto larger = [](Pair a, Pair b) { return a < b ? b : a; };
            const auto smaller = [](Pair a, Pair b) { return b < a ? b : a; };
            const Pair inX = (load(m_near[0]) - origin.x) * m_slope[0];
            const Pair inY = (load(m_near[1]) - origin.y) * m_slope[1];
            const Pair inZ = (load(m_near[2]) - origin.z) * m_slope[2];
            const Pair outX = (load(m_far[0]) - origin.x) * m_slope[0];
            const Pair outY = (load(m_far[1]) - origin.y) * m_slope[1];
            const Pair outZ = (load(m_far[2]) - origin.z) * m_slope[2];
            const Pair zero = {0.0, 0.0};
            const Pair limit = {nearest, nearest};
            const Pair in = larger(larger(inX, inY), larger(inZ, zero));
            const Pair out = smaller(smaller(outX, outY), smaller(outZ, limit));
            const auto crosses = in <= out;
            lanes |= (crosses[0] != 0 ? 1u : 0u) << (2 * half);
            lanes |= (crosses[1] != 0 ? 2u : 0u) << (2 * half);
        }
        return lanes;
    }

    // Whether the ray meets the box [low, high] between its start and the nearest hit so far; enter and
    // exit are the parameters where it comes in and leaves.
    bool Crosses(const double low[3], const double high[3], double& enter, double& exit) const {
        double in = 0.0;
        double out = nearest;
        for (int i = 0; i < 3; ++i) {
            const double lo = low[i] - m_margin;
            const double hi = high[i] + m_margin;
            if (!(lo <= hi)) {
                return false; // the empty box
            }
            if (m_inverse[i] == 0.0) {
                if (origin[i] < lo || origin[i] > hi) {
                    return false;
                }
                continue;
            }
            double t1 = (lo - origin[i]) * m_inverse[i];
            double t2 = (hi - origin[i]) * m_inverse[i];
            if (t1 > t2) {
                std::swap(t1, t2);
            }
            in = std::max(in, t1);
            out = std::min(out, t2);
            if (!(in <= out)) {
                return false;
            }
        }
        enter = in;
        exit = out;
        return true;
    }

    bool Crosses(const OctTreeBox& box, double& enter, double& exit) const {
        const double low[3] = {box.xMin, box.yMin, box.zMin};
        const double high[3] = {box.xMax, box.yMax, box.zMax};
        return Crosses(low, high, enter, exit);
    }

    const IwVector3d origin;
    const IwVector3d direction;
    const double directionLengthSquared;
    // The ray per axis for the walk through the nodes: origin, whether the direction is not 0 and
    // whether above 0, and the direction's reciprocal (1 in place of that of 0).
    double start[3];
    bool along[3];
    bool positive[3];
    double reciprocal[3];
    double nearest = std::numeric_limits<double>::infinity();
    bool found = false;
    IwVector3d normal;
    // The ray for the single-precision prefilter: the origin rounded to float, the direction scaled to a
    // largest component of 1 and rounded; originReach is the origin's largest absolute coordinate.
    float filterOrigin[3];
    float filterDirection[3];
    double originReach;
    bool filterUsable;

private:
    double m_inverse[3];
    double m_slope[3];
    // Index of the bound the ray meets first on each axis (low i or high i + 3).
    int m_near[3];
    int m_far[3];
    double m_margin = 0.0;
};
