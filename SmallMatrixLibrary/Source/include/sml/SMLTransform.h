#pragma once

#include "sml/SMLVector3.h"

#include <cstdio>

// 4 x 4 float transform, row-major (element (r, c) is element 4r + c), that knows when it is the
// identity. Vectors are columns on the right: out = M * v. A translation may sit in the right column
// (elements 3, 7, 11) or in the bottom row (elements 12, 13, 14).
class SMLTransform {
public:
    // The identity, flag set.
    SMLTransform();
    // From 16 row-major floats; the flag is clear even when they are the identity.
    explicit SMLTransform(const float elements[16]);
    SMLTransform(const SMLTransform& source);
    SMLTransform& operator=(const SMLTransform& source);
    ~SMLTransform() = default;

    // Copies 16 row-major floats in and clears the identity flag.
    void SetFromFloats(const float elements[16]);
    // Copies 16 row-major floats in; the identity flag is cleared, since the elements may be anything.
    void SetMatrix(const float elements[16]);
    void GetFloats(float elements[16]) const;
    void SetIdentity();
    bool IsIdentity() const { return m_isIdentity != 0; }

    // out = upper-left 3 x 3 block * in; in and out may be the same vector.
    void RotateVector(const SMLVector3& in, SMLVector3& out) const;
    // this = a * b. Either operand may be this transform itself.
    void Multiply(const SMLTransform& a, const SMLTransform& b);
    // this = inverse of source; source may be this transform itself. A singular source leaves the
    // elements as they were, clears the flag and returns false.
    bool Invert(const SMLTransform& source);
    // Diagonal (s.x, s.y, s.z, 1).
    void SetScale(const SMLVector3& s);
    // Right-handed rotation by angle (radians) about the axis (x, y, z) through the origin; the axis
    // need not be of unit length but must not be zero.
    void SetRotation(float angle, float x, float y, float z);
    void Copy(const SMLTransform& source);

    // Element (row, column), both 0..3.
    float Element(int row, int column) const;
    // out = M * in on a 4-vector; in and out may be the same array.
    void Transform(const float in[4], float out[4]) const;
    // out = M * (p, 1).
    void TransformPoint(const SMLVector3& p, float out[4]) const;
    // Element-wise a + b and a - b.
    void Add(const SMLTransform& a, const SMLTransform& b);
    void Subtract(const SMLTransform& a, const SMLTransform& b);
    void Transpose();
    // The identity with t in the right column.
    void SetTranslation(const SMLVector3& t);
    // Axis and angle of the rotation block; the axis is zero when |sin(angle)| < 0.0003.
    void GetAxisAngle(SMLVector3& axis, float& angle) const;
    // Text dump of the 16 elements.
    void Dump(const char* kind, const char* name, std::FILE* out = stderr) const;

private:
    float m_elements[16];
    float* m_data;
    unsigned char m_isIdentity;
};

// Fixed-size 3 x 3 helpers on row-major arrays of nine floats. Outputs may alias inputs.
void SMLMatrix3TimesVector(const float m[9], const SMLVector3& v, SMLVector3& out);
void SMLMatrix3TransposeTimesVector(const float m[9], const SMLVector3& v, SMLVector3& out);
// out = op(a) * op(b), op transposing when the flag is set.
void SMLMatrix3Multiply(const float a[9], bool transposeA, const float b[9], bool transposeB, float out[9]);
void SMLDumpMatrix3(const char* kind, const char* name, const float m[9], std::FILE* out = stderr);
