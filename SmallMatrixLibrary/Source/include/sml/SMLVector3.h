#pragma once

// Float 3-vector of the small matrix library: x, y, z in this order, nothing else.
class SMLVector3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    SMLVector3() = default;

    SMLVector3& Set(float newX, float newY, float newZ);
    // Scales to unit length and returns the inverse length used. A vector shorter than about 1.2e-7
    // becomes (0, 1, 0). Requires LengthSquared() > 0.
    float Normalize();
    SMLVector3& Scale(float factor);
    float LengthSquared() const;
    float* Data() { return &x; }
    const float* Data() const { return &x; }

    // Component-wise helpers of the bounding volumes; every result is rounded to float when stored.
    void Subtract(const SMLVector3& b, SMLVector3& out) const; // out = this - b
    void Sum(const SMLVector3& b, SMLVector3& out) const;      // out = this + b
    void Scaled(float s, SMLVector3& out) const;               // out = s * this
    SMLVector3& SetDifference(const SMLVector3& a, const SMLVector3& b);
    SMLVector3& Add(const SMLVector3& v);
    SMLVector3& SetScaleAdd(float s, const SMLVector3& v, const SMLVector3& w); // s * v + w
    float Dot(const SMLVector3& v) const;
    SMLVector3& Copy(const SMLVector3& v);
};

static_assert(sizeof(SMLVector3) == 3 * sizeof(float), "SMLVector3 holds exactly three floats");

// a.x*b.x + a.y*b.y + a.z*b.z on three floats each.
float SMLDot(const float* a, const float* b);
float SMLDot(const SMLVector3& a, const SMLVector3& b);

// |a - b|^2 and |v| (SMLSqrt of the squared length).
float SMLDistanceSquared(const SMLVector3& a, const SMLVector3& b);
float SMLLength(const SMLVector3& v);
