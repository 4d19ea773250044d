#include "sml/SMLBound.h"

#include "sml/SMLMath.h"
#include "sml/SMLXReport.h"

#include <cfloat>

SMLBound::~SMLBound() = default;

float SMLPlane::Distance(const SMLVector3& p) const {
    return normal.Dot(p) + d;
}

SMLSegment::SMLSegment(const SMLVector3& p0, const SMLVector3& p1) : start(p0), end(p1) {
    direction.SetDifference(p1, p0);
    length = SMLLength(direction);
    SMLX_CHECK(length > FLT_EPSILON, "length > FLT_EPSILON");
    direction.Scale(1.0f / length);
}

SMLVector3 SMLTransformPoint(SMLBoundTransform m, const SMLVector3& p) {
    SMLVector3 out;
    out.Set(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
    return out;
}
