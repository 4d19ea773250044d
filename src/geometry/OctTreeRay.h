#pragma once

#include "geometry/OctTreeBox.h"
#include "kit/IwVector3d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>

// The state of one ray query of the octree: the ray, its reciprocal direction, and the nearest hit
// found so far.
class OctTreeRay {
public:
    OctTreeRay(const IwVector3d& rayOrigin, const IwVector3d& rayDirection, const OctTreeBox& rootBox)
        : origin(rayOrigin), direction(rayDirection), directionLengthSquared(rayDirection.LengthSquared()) {
        // Per axis, two at a time: x and y, then z beside a spare lane of direction 0.
        const __m128d zero = _mm_setzero_pd();
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d directionLanes[2] = {_mm_set_pd(rayDirection.y, rayDirection.x),
                                           _mm_set_sd(rayDirection.z)};
        const __m128d originLanes[2] = {_mm_set_pd(rayOrigin.y, rayOrigin.x), _mm_set_sd(rayOrigin.z)};
        alignas(16) double inverse[4];
        alignas(16) double slope[4];
        for (int pair = 0; pair < 2; ++pair) {
            const __m128d d = directionLanes[pair];
            const __m128d along = _mm_cmpneq_pd(d, zero);
            const __m128d still = _mm_cmpeq_pd(d, zero);
            const __m128d rising = _mm_cmpgt_pd(d, zero);
            // 1 / d, and 1 in place of that of 0.
            const __m128d divided = _mm_div_pd(one, _mm_or_pd(_mm_and_pd(along, d), _mm_and_pd(still, one)));
            alongLanes[pair] = along;
            stillLanes[pair] = still;
            risingLanes[pair] = rising;
            fallingLanes[pair] = _mm_andnot_pd(rising, along);
            startLanes[pair] = originLanes[pair];
            reciprocalLanes[pair] = divided;
            _mm_store_pd(inverse + 2 * pair, _mm_and_pd(along, divided));
            // Along an axis without direction the huge slope keeps a start inside the slab at a parameter
            // of at most 0 and puts a start outside it beyond any hit, with no infinity times zero.
            _mm_store_pd(slope + 2 * pair,
                         _mm_or_pd(_mm_and_pd(along, divided), _mm_andnot_pd(along, _mm_set1_pd(1e300))));
        }
        for (int i = 0; i < 3; ++i) {
            m_inverse[i] = inverse[i];
            m_slope[i] = slope[i];
            m_originLanes[i] = _mm_set1_pd(rayOrigin[i]);
            m_slopeLanes[i] = _mm_set1_pd(slope[i]);
            m_near[i] = rayDirection[i] < 0.0 ? i + 3 : i;
            m_far[i] = rayDirection[i] < 0.0 ? i : i + 3;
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
    // same arithmetic, two boxes at a time; bit b of the result is set when the ray crosses box b.
    unsigned CrossingLanes(const float (&bounds)[6][4]) const {
        // As std::max and std::min, NaN included.
        const auto larger = [](__m128d a, __m128d b) { return _mm_max_pd(b, a); };
        const auto smaller = [](__m128d a, __m128d b) { return _mm_min_pd(b, a); };
        __m128d in[2][3];
        __m128d out[2][3];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            const __m128 nearRow = _mm_loadu_ps(bounds[m_near[i]]);
            const __m128 farRow = _mm_loadu_ps(bounds[m_far[i]]);
            const __m128d o = m_originLanes[i];
            const __m128d s = m_slopeLanes[i];
            in[0][i] = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(nearRow), o), s);
            in[1][i] = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(nearRow, nearRow)), o), s);
            out[0][i] = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(farRow), o), s);
            out[1][i] = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(farRow, farRow)), o), s);
        }
        const __m128d zero = _mm_setzero_pd();
        const __m128d limit = _mm_set1_pd(nearest);
        unsigned lanes = 0;
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            const __m128d enter = larger(larger(in[half][0], in[half][1]), larger(in[half][2], zero));
            const __m128d leave = smaller(smaller(out[half][0], out[half][1]), smaller(out[half][2], limit));
            lanes |= static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(enter, leave))) << (2 * half);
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
    // The ray per axis for the walk through the nodes, two axes at a time: x and y in the first pair, z in
    // the second (its other lane 0): the origin, and the direction's reciprocal (1 in place of that of
    // 0). Masks have all bits of a lane set where the direction is above 0 (rising), below 0 or not a
    // number (falling), 0 (still) and not 0 (along).
    __m128d startLanes[2];
    __m128d reciprocalLanes[2];
    __m128d risingLanes[2];
    __m128d fallingLanes[2];
    __m128d stillLanes[2];
    __m128d alongLanes[2];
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
    // The origin and the slope per axis in both lanes.
    __m128d m_originLanes[3];
    __m128d m_slopeLanes[3];
    // Index of the bound the ray meets first on each axis (low i or high i + 3).
    int m_near[3];
    int m_far[3];
    double m_margin = 0.0;
};
