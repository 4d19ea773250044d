#include "sml/SMLVector3.h"

#include "sml/SMLMath.h"

#include <cassert>

SMLVector3& SMLVector3::Set(float newX, float newY, float newZ) {
    x = newX;
    y = newY;
    z = newZ;
    return *this;
}

float SMLVector3::Normalize() {
    assert(LengthSquared() > 0.0f && "LengthSquared()>0.0f");
    const float inverseLength = static_cast<float>(InverseSqrt(LengthSquared()));
    if (inverseLength < 8388608.0f) {
        Scale(inverseLength);
    } else {
        Set(0.0f, 1.0f, 0.0f);
    }
    return inverseLength;
}

SMLVector3& SMLVector3::Scale(float factor) {
    x = x * factor;
    y = y * factor;
    z = z * factor;
    return *this;
}

float SMLVector3::LengthSquared() const {
    return SMLDot(Data(), Data());
}

float SMLDot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float SMLDot(const SMLVector3& a, const SMLVector3& b) {
    return SMLDot(a.Data(), b.Data());
}
