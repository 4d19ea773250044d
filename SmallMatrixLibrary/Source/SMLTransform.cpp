#include "sml/SMLTransform.h"

#include "numtext/CLocale.h"
#include "sml/SMLMath.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr float kSingularDeterminant = 1.1920929e-7f; // 2^-23

// Inverse of the 3 x 3 block of a row-major 4 x 4 matrix into inverse (row-major 3 x 3), from the
// transposed cofactors. False when the block's determinant is below the threshold.
bool InvertBlock(const float m[16], float inverse[9]) {
    const float a00 = m[0], a01 = m[1], a02 = m[2];
    const float a10 = m[4], a11 = m[5], a12 = m[6];
    const float a20 = m[8], a21 = m[9], a22 = m[10];
    const float c00 = a11 * a22 - a12 * a21;
    const float c01 = -(a10 * a22 - a12 * a20);
    const float c02 = a10 * a21 - a11 * a20;
    const float determinant = a00 * c00 + a01 * c01 + a02 * c02;
    if (SMLAbs(determinant) < kSingularDeterminant) {
        return false;
    }
    const float c10 = -(a01 * a22 - a02 * a21);
    const float c11 = a00 * a22 - a02 * a20;
    const float c12 = -(a00 * a21 - a01 * a20);
    const float c20 = a01 * a12 - a02 * a11;
    const float c21 = -(a00 * a12 - a02 * a10);
    const float c22 = a00 * a11 - a01 * a10;
    const float d = 1.0f / determinant;
    inverse[0] = c00 * d;
    inverse[1] = c10 * d;
    inverse[2] = c20 * d;
    inverse[3] = c01 * d;
    inverse[4] = c11 * d;
    inverse[5] = c21 * d;
    inverse[6] = c02 * d;
    inverse[7] = c12 * d;
    inverse[8] = c22 * d;
    return true;
}

// Inverse of [[A, 0], [t, w]] (translation in the bottom row).
bool InvertBottomRow(const float m[16], float out[16]) {
    float a[9];
    if (m[15] == 0.0f || !InvertBlock(m, a)) {
        return false;
    }
    const float w = 1.0f / m[15];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[4 * r + c] = a[3 * r + c];
        }
    }
    for (int c = 0; c < 3; ++c) {
        const float tA = m[12] * a[c] + m[13] * a[3 + c] + m[14] * a[6 + c];
        out[12 + c] = -tA * w;
    }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = w;
    return true;
}

// Inverse of [[A, t], [0, w]] (translation in the right column).
bool InvertRightColumn(const float m[16], float out[16]) {
    float a[9];
    if (m[15] == 0.0f || !InvertBlock(m, a)) {
        return false;
    }
    const float w = 1.0f / m[15];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[4 * r + c] = a[3 * r + c];
        }
    }
    for (int r = 0; r < 3; ++r) {
        const float At = a[3 * r] * m[3] + a[3 * r + 1] * m[7] + a[3 * r + 2] * m[11];
        out[4 * r + 3] = -At * w;
    }
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = w;
    return true;
}

// Gauss-Jordan elimination with full pivoting, in place on a.
bool InvertGeneral(float a[16]) {
    int rowOfRound[4] = {0, 0, 0, 0};
    int columnOfRound[4] = {0, 0, 0, 0};
    int columnUses[4] = {0, 0, 0, 0};
    for (int round = 0; round < 4; ++round) {
        float largest = 0.0f;
        int pivotRow = -1;
        int pivotColumn = -1;
        for (int r = 0; r < 4; ++r) {
            if (columnUses[r] == 1) {
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                if (columnUses[c] == 0) {
                    const float magnitude = SMLAbs(a[4 * r + c]);
                    if (magnitude > largest) {
                        largest = magnitude;
                        pivotRow = r;
                        pivotColumn = c;
                    }
                } else if (columnUses[c] > 1) {
                    return false;
                }
            }
        }
        if (pivotRow < 0) {
            return false;
        }
        ++columnUses[pivotColumn];
        if (pivotRow != pivotColumn) {
            for (int c = 0; c < 4; ++c) {
                std::swap(a[4 * pivotRow + c], a[4 * pivotColumn + c]);
            }
        }
        rowOfRound[round] = pivotRow;
        columnOfRound[round] = pivotColumn;
        float* pivotLine = a + 4 * pivotColumn;
        if (pivotLine[pivotColumn] == 0.0f) {
            return false;
        }
        const float p = 1.0f / pivotLine[pivotColumn];
        pivotLine[pivotColumn] = 1.0f;
        for (int c = 0; c < 4; ++c) {
            pivotLine[c] = pivotLine[c] * p;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == pivotColumn) {
                continue;
            }
            float* line = a + 4 * r;
            const float f = line[pivotColumn];
            line[pivotColumn] = 0.0f;
            for (int c = 0; c < 4; ++c) {
                line[c] = line[c] - pivotLine[c] * f;
            }
        }
    }
    for (int round = 3; round >= 0; --round) {
        if (rowOfRound[round] != columnOfRound[round]) {
            for (int r = 0; r < 4; ++r) {
                std::swap(a[4 * r + rowOfRound[round]], a[4 * r + columnOfRound[round]]);
            }
        }
    }
    return true;
}

void DumpRows(const float* m, int size, std::FILE* out) {
    numtext::CLocaleScope cLocale;
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const char* separator = c + 1 < size ? ", " : (r + 1 < size ? "},\n{" : "}\n}\n");
            std::fprintf(out, "%f%s", static_cast<double>(m[size * r + c]), separator);
        }
    }
}

} // namespace

SMLTransform::SMLTransform() : m_elements{}, m_data(m_elements), m_isIdentity(0) {
    SetIdentity();
}

SMLTransform::SMLTransform(const float elements[16]) : m_elements{}, m_data(m_elements), m_isIdentity(0) {
    SetFromFloats(elements);
}

SMLTransform::SMLTransform(const SMLTransform& source)
    : m_elements{}, m_data(m_elements), m_isIdentity(source.m_isIdentity) {
    std::memcpy(m_data, source.m_data, sizeof m_elements);
}

SMLTransform& SMLTransform::operator=(const SMLTransform& source) {
    Copy(source);
    return *this;
}

void SMLTransform::SetFromFloats(const float elements[16]) {
    m_isIdentity = 0;
    std::memmove(m_data, elements, sizeof m_elements);
}

void SMLTransform::SetMatrix(const float elements[16]) {
    SetFromFloats(elements);
}

void SMLTransform::GetFloats(float elements[16]) const {
    std::memmove(elements, m_data, sizeof m_elements);
}

void SMLTransform::SetIdentity() {
    if (m_isIdentity) {
        return;
    }
    for (int i = 0; i < 16; ++i) {
        m_data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    m_isIdentity = 1;
}

void SMLTransform::RotateVector(const SMLVector3& in, SMLVector3& out) const {
    const float* m = m_data;
    const float x = m[0] * in.x + m[1] * in.y + m[2] * in.z;
    const float y = m[4] * in.x + m[5] * in.y + m[6] * in.z;
    const float z = m[8] * in.x + m[9] * in.y + m[10] * in.z;
    out.x = x;
    out.y = y;
    out.z = z;
}

void SMLTransform::Multiply(const SMLTransform& a, const SMLTransform& b) {
    // The flags are read before anything is written: a or b may be this transform.
    const bool aIsIdentity = a.m_isIdentity != 0;
    const bool bIsIdentity = b.m_isIdentity != 0;
    if (aIsIdentity && bIsIdentity) {
        SetIdentity();
        return;
    }
    m_isIdentity = 0;
    if (aIsIdentity) {
        Copy(b);
        return;
    }
    if (bIsIdentity) {
        Copy(a);
        return;
    }
    float product[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            product[4 * r + c] = a.m_data[4 * r] * b.m_data[c] + a.m_data[4 * r + 1] * b.m_data[4 + c] +
                                 a.m_data[4 * r + 2] * b.m_data[8 + c] +
                                 a.m_data[4 * r + 3] * b.m_data[12 + c];
        }
    }
    std::memcpy(m_data, product, sizeof product);
}

bool SMLTransform::Invert(const SMLTransform& source) {
    if (source.m_isIdentity) {
        SetIdentity();
        return true;
    }
    float m[16];
    std::memcpy(m, source.m_data, sizeof m);
    m_isIdentity = 0;
    float result[16];
    std::memcpy(result, m, sizeof result);
    bool inverted;
    if (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f) {
        inverted = InvertBottomRow(m, result);
    } else if (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f) {
        inverted = InvertRightColumn(m, result);
    } else {
        inverted = InvertGeneral(result);
    }
    if (inverted) {
        std::memcpy(m_data, result, sizeof result);
    }
    return inverted;
}

void SMLTransform::SetScale(const SMLVector3& s) {
    for (int i = 0; i < 16; ++i) {
        m_data[i] = 0.0f;
    }
    m_data[0] = s.x;
    m_data[5] = s.y;
    m_data[10] = s.z;
    m_data[15] = 1.0f;
    m_isIdentity = 0;
}

void SMLTransform::SetRotation(float angle, float x, float y, float z) {
    const float c = SMLCos(angle);
    const float s = SMLSin(angle);
    float* m = m_data;
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    m_isIdentity = 0;
    const auto isOne = [](float v) {
        return std::bit_cast<std::uint32_t>(v) == std::bit_cast<std::uint32_t>(1.0f);
    };
    if (isOne(x) && y == 0.0f && z == 0.0f) {
        m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f;
        m[4] = 0.0f, m[5] = c, m[6] = -s;
        m[8] = 0.0f, m[9] = s, m[10] = c;
        return;
    }
    if (x == 0.0f && isOne(y) && z == 0.0f) {
        m[0] = c, m[1] = 0.0f, m[2] = s;
        m[4] = 0.0f, m[5] = 1.0f, m[6] = 0.0f;
        m[8] = -s, m[9] = 0.0f, m[10] = c;
        return;
    }
    if (x == 0.0f && y == 0.0f && isOne(z)) {
        m[0] = c, m[1] = -s, m[2] = 0.0f;
        m[4] = s, m[5] = c, m[6] = 0.0f;
        m[8] = 0.0f, m[9] = 0.0f, m[10] = 1.0f;
        return;
    }
    const float n = SMLSqrt(x * x + y * y + z * z);
    x = x / n;
    y = y / n;
    z = z / n;
    const float t = 1.0f - c;
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float xs = x * s, ys = y * s, zs = z * s;
    const float xxt = xx * t, yyt = yy * t, zzt = zz * t;
    const float xyt = xy * t, xzt = xz * t, yzt = yz * t;
    m[0] = xxt + c, m[1] = xyt - zs, m[2] = xzt + ys;
    m[4] = xyt + zs, m[5] = yyt + c, m[6] = yzt - xs;
    m[8] = xzt - ys, m[9] = yzt + xs, m[10] = zzt + c;
}

void SMLTransform::Copy(const SMLTransform& source) {
    if (m_isIdentity && source.m_isIdentity) {
        return;
    }
    m_isIdentity = source.m_isIdentity;
    std::memmove(m_data, source.m_data, sizeof m_elements);
}

float SMLTransform::Element(int row, int column) const {
    assert(row >= 0 && row < 4 && column >= 0 && column < 4 && "i1 >=0 && i1 < 4 && i2 >=0 && i2 < 4");
    return m_data[4 * row + column];
}

void SMLTransform::Transform(const float in[4], float out[4]) const {
    float result[4];
    for (int r = 0; r < 4; ++r) {
        result[r] = m_data[4 * r] * in[0] + m_data[4 * r + 1] * in[1] + m_data[4 * r + 2] * in[2] +
                    m_data[4 * r + 3] * in[3];
    }
    std::memcpy(out, result, sizeof result);
}

void SMLTransform::TransformPoint(const SMLVector3& p, float out[4]) const {
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    Transform(in, out);
}

void SMLTransform::Add(const SMLTransform& a, const SMLTransform& b) {
    for (int i = 0; i < 16; ++i) {
        m_data[i] = a.m_data[i] + b.m_data[i];
    }
    m_isIdentity = 0;
}

void SMLTransform::Subtract(const SMLTransform& a, const SMLTransform& b) {
    for (int i = 0; i < 16; ++i) {
        m_data[i] = a.m_data[i] - b.m_data[i];
    }
    m_isIdentity = 0;
}

void SMLTransform::Transpose() {
    for (int r = 0; r < 4; ++r) {
        for (int c = r + 1; c < 4; ++c) {
            std::swap(m_data[4 * r + c], m_data[4 * c + r]);
        }
    }
}

void SMLTransform::SetTranslation(const SMLVector3& t) {
    m_isIdentity = 0;
    for (int i = 0; i < 16; ++i) {
        m_data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    m_data[3] = t.x;
    m_data[7] = t.y;
    m_data[11] = t.z;
}

void SMLTransform::GetAxisAngle(SMLVector3& axis, float& angle) const {
    const float* m = m_data;
    float cosine = (m[0] + m[5] + m[10] - 1.0f) * 0.5f;
    cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
    angle = std::acos(cosine);
    const float sine = SMLSin(angle);
    if (SMLAbs(sine) < 0.0003f) {
        axis.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    const float f = 1.0f / (2.0f * sine);
    axis.Set((m[9] - m[6]) * f, (m[2] - m[8]) * f, (m[4] - m[1]) * f);
}

void SMLTransform::Dump(const char* kind, const char* name, std::FILE* out) const {
    std::fprintf(out, "%s %s ={{\n", kind, name);
    DumpRows(m_data, 4, out);
}

void SMLMatrix3TimesVector(const float m[9], const SMLVector3& v, SMLVector3& out) {
    const float x = m[0] * v.x + m[1] * v.y + m[2] * v.z;
    const float y = m[3] * v.x + m[4] * v.y + m[5] * v.z;
    const float z = m[6] * v.x + m[7] * v.y + m[8] * v.z;
    out.Set(x, y, z);
}

void SMLMatrix3TransposeTimesVector(const float m[9], const SMLVector3& v, SMLVector3& out) {
    const float x = m[0] * v.x + m[3] * v.y + m[6] * v.z;
    const float y = m[1] * v.x + m[4] * v.y + m[7] * v.z;
    const float z = m[2] * v.x + m[5] * v.y + m[8] * v.z;
    out.Set(x, y, z);
}

void SMLMatrix3Multiply(const float a[9], bool transposeA, const float b[9], bool transposeB, float out[9]) {
    const auto at = [&](int r, int c) { return transposeA ? a[3 * c + r] : a[3 * r + c]; };
    const auto bt = [&](int r, int c) { return transposeB ? b[3 * c + r] : b[3 * r + c]; };
    float product[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            product[3 * r + c] = at(r, 0) * bt(0, c) + at(r, 1) * bt(1, c) + at(r, 2) * bt(2, c);
        }
    }
    std::memcpy(out, product, sizeof product);
}

void SMLDumpMatrix3(const char* kind, const char* name, const float m[9], std::FILE* out) {
    std::fprintf(out, "%s %s = {\n{", kind, name);
    DumpRows(m, 3, out);
}
