// Component-wise vector helpers used by the bounding volumes.
#include "sml/SMLMath.h"
#include "sml/SMLVector3.h"

void SMLVector3::Subtract(const SMLVector3& b, SMLVector3& out) const {
    out.Set(x - b.x, y - b.y, z - b.z);
}

void SMLVector3::Sum(const SMLVector3& b, SMLVector3& out) const {
    out.Set(x + b.x, y + b.y, z + b.z);
}

void SMLVector3::Scaled(float s, SMLVector3& out) const {
    out.Set(s * x, s * y, s * z);
}

SMLVector3& SMLVector3::SetDifference(const SMLVector3& a, const SMLVector3& b) {
    return Set(a.x - b.x, a.y - b.y, a.z - b.z);
}

SMLVector3& SMLVector3::Add(const SMLVector3& v) {
    return Set(x + v.x, y + v.y, z + v.z);
}

SMLVector3& SMLVector3::SetScaleAdd(float s, const SMLVector3& v, const SMLVector3& w) {
    return Set(s * v.x + w.x, s * v.y + w.y, s * v.z + w.z);
}

float SMLVector3::Dot(const SMLVector3& v) const {
    return x * v.x + y * v.y + z * v.z;
}

SMLVector3& SMLVector3::Copy(const SMLVector3& v) {
    return Set(v.x, v.y, v.z);
}

float SMLDistanceSquared(const SMLVector3& a, const SMLVector3& b) {
    SMLVector3 d;
    a.Subtract(b, d);
    return d.LengthSquared();
}

float SMLLength(const SMLVector3& v) {
    return SMLSqrt(v.LengthSquared());
}
