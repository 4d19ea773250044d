#include "sml/SMLTransform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

namespace {

using Matrix = std::array<float, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix FloatsOf(const SMLTransform& t) {
    Matrix m;
    t.GetFloats(m.data());
    return m;
}

void ExpectNear(const SMLTransform& t, const Matrix& expected, float tolerance,
                const std::string& what = "") {
    const Matrix actual = FloatsOf(t);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " element " << i;
    }
}

// Row-major product in double, the reference for the float code.
Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(a[4 * r + k]) * b[4 * k + c];
            }
            out[4 * r + c] = static_cast<float>(sum);
        }
    }
    return out;
}

// Rotation about a unit axis by Rodrigues' formula, in double.
Matrix Rodrigues(double angle, double x, double y, double z) {
    const double n = std::sqrt(x * x + y * y + z * z);
    x /= n, y /= n, z /= n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {static_cast<float>(t * x * x + c),
            static_cast<float>(t * x * y - s * z),
            static_cast<float>(t * x * z + s * y),
            0,
            static_cast<float>(t * x * y + s * z),
            static_cast<float>(t * y * y + c),
            static_cast<float>(t * y * z - s * x),
            0,
            static_cast<float>(t * x * z - s * y),
            static_cast<float>(t * y * z + s * x),
            static_cast<float>(t * z * z + c),
            0,
            0,
            0,
            0,
            1};
}

} // namespace

TEST(SmlTransform, IdentityFlagFollowsConstructionAndCopies) {
    SMLTransform identity;
    EXPECT_TRUE(identity.IsIdentity());
    EXPECT_EQ(FloatsOf(identity), kIdentity);

    SMLTransform fromFloats(kIdentity.data());
    EXPECT_FALSE(fromFloats.IsIdentity());
    EXPECT_EQ(FloatsOf(fromFloats), kIdentity);

    const Matrix values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    SMLTransform target;
    target = SMLTransform(values.data());
    EXPECT_FALSE(target.IsIdentity());
    EXPECT_EQ(FloatsOf(target), values);
    target = identity;
    EXPECT_TRUE(target.IsIdentity());
    EXPECT_EQ(FloatsOf(target), kIdentity);

    // Writing elements over a flagged identity must clear the flag, or a later inverse would be wrong.
    SMLTransform loaded;
    loaded.SetMatrix(values.data());
    EXPECT_FALSE(loaded.IsIdentity());
    EXPECT_EQ(FloatsOf(loaded), values);
    loaded.SetIdentity();
    EXPECT_TRUE(loaded.IsIdentity());
    EXPECT_EQ(FloatsOf(loaded), kIdentity);
}

TEST(SmlTransform, MultiplyHandlesIdentityOperandsAndAliasing) {
    const Matrix a = {1, 2, 0, 1, 0, 1, 3, -2, 4, 0, 1, 0.5f, 0, 0, 0, 1};
    const Matrix b = {2, 0, 1, 0, 1, -1, 0, 3, 0, 2, 2, 1, 0.25f, 0, 0, 2};
    const SMLTransform A(a.data()), B(b.data()), I;

    SMLTransform r;
    r.Multiply(I, A);
    EXPECT_FALSE(r.IsIdentity());
    EXPECT_EQ(FloatsOf(r), a);
    r.Multiply(B, I);
    EXPECT_EQ(FloatsOf(r), b);
    r.Multiply(I, I);
    EXPECT_TRUE(r.IsIdentity());
    EXPECT_EQ(FloatsOf(r), kIdentity);

    r.Multiply(A, B);
    EXPECT_EQ(FloatsOf(r), Product(a, b));

    // The product written into one of its own operands.
    SMLTransform left(a.data());
    left.Multiply(left, B);
    EXPECT_EQ(FloatsOf(left), Product(a, b));
    SMLTransform right(b.data());
    right.Multiply(A, right);
    EXPECT_EQ(FloatsOf(right), Product(a, b));
    SMLTransform square(a.data());
    square.Multiply(square, square);
    EXPECT_EQ(FloatsOf(square), Product(a, a));
    SMLTransform flagged;
    flagged.Multiply(flagged, A);
    EXPECT_FALSE(flagged.IsIdentity());
    EXPECT_EQ(FloatsOf(flagged), a);
}

TEST(SmlTransform, InvertKnownCases) {
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    struct Case {
        const char* name;
        Matrix source;
        Matrix inverse;
    };
    const Case cases[] = {
        // Rotation about z by 30 degrees, translation (5, 0, 0) in the right column: rotation by -30
        // degrees with translation -(R^-1 t).
        {"rotation with right-column translation",
         {c30, -s30, 0, 5, s30, c30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {c30, s30, 0, -5 * c30, -s30, c30, 0, 5 * s30, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"uniform scale with w = 2 (bottom-row form)",
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2},
         {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f}},
        {"bottom-row translation",
         {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 3, -4, 8, 1},
         {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.25f, 0, -3, 2, -2, 1}},
        {"right-column translation with w = 2",
         {1, 0, 0, 4, 0, 1, 0, 6, 0, 0, 1, -2, 0, 0, 0, 2},
         {1, 0, 0, -2, 0, 1, 0, -3, 0, 0, 1, 1, 0, 0, 0, 0.5f}},
        {"general: translation in both places",
         {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1},
         {1, 6, 0, -2, 0, 1, 0, 0, 0, 0, 1, 0, 0, -3, 0, 1}},
        {"general: permutation needing row swaps",
         {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0},
         {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SMLTransform inverse;
        EXPECT_TRUE(inverse.Invert(SMLTransform(c.source.data()))) << c.name;
        EXPECT_FALSE(inverse.IsIdentity()) << c.name;
        ExpectNear(inverse, c.inverse, 2e-6f, c.name);
        // In place.
        SMLTransform self(c.source.data());
        EXPECT_TRUE(self.Invert(self)) << c.name;
        ExpectNear(self, c.inverse, 2e-6f, std::string(c.name) + " in place");
    }

    SMLTransform fromIdentity(kIdentity.data());
    EXPECT_TRUE(fromIdentity.Invert(SMLTransform()));
    EXPECT_TRUE(fromIdentity.IsIdentity());
}

TEST(SmlTransform, InvertOfSingularMatrixFailsAndLeavesTheResultAlone) {
    struct Case {
        const char* name;
        Matrix source;
    };
    const Case cases[] = {
        {"zero 3x3 block, bottom-row form", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1}},
        {"dependent rows, right-column form", {1, 2, 3, 1, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"w = 0", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0}},
        {"determinant below threshold", {1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1}},
        {"general form, rank 3", {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 1, 0}},
        {"general form, all zero but corners", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
    };
    const Matrix before = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6};
    for (const Case& c : cases) {
        SMLTransform result(before.data());
        EXPECT_FALSE(result.Invert(SMLTransform(c.source.data()))) << c.name;
        EXPECT_FALSE(result.IsIdentity()) << c.name;
        EXPECT_EQ(FloatsOf(result), before) << c.name;

        SMLTransform flagged;
        EXPECT_FALSE(flagged.Invert(SMLTransform(c.source.data()))) << c.name;
        EXPECT_FALSE(flagged.IsIdentity()) << c.name;
    }
}

TEST(SmlTransform, RandomMatricesTimesTheirInverseGiveTheIdentity) {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    int checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Matrix m;
        const int form = trial % 3;
        if (form == 0) {
            for (float& e : m) {
                e = value(random);
            }
        } else {
            SMLTransform rotation;
            rotation.SetRotation(angle(random), value(random), value(random), value(random) + 3.0f);
            m = FloatsOf(rotation);
            for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
                m[i] = m[i] * 1.5f + value(random) * 0.1f;
            }
            const int t0 = form == 1 ? 3 : 12, step = form == 1 ? 4 : 1;
            for (int k = 0; k < 3; ++k) {
                m[t0 + k * step] = value(random) * 10.0f;
            }
            m[15] = 0.5f + std::fabs(value(random));
        }
        SMLTransform source(m.data()), inverse, product;
        if (!inverse.Invert(source)) {
            continue;
        }
        // Skip badly conditioned draws: the check is on the algorithm, not on float rounding.
        const Matrix inv = FloatsOf(inverse);
        float largest = 0.0f;
        for (float e : inv) {
            largest = std::max(largest, std::fabs(e));
        }
        if (largest > 50.0f) {
            continue;
        }
        ++checked;
        product.Multiply(source, inverse);
        ExpectNear(product, kIdentity, 5e-5f, "M * M^-1, trial " + std::to_string(trial));
        product.Multiply(inverse, source);
        ExpectNear(product, kIdentity, 5e-5f, "M^-1 * M, trial " + std::to_string(trial));
    }
    // Most draws are well conditioned; a skip-everything failure must not pass silently.
    EXPECT_GT(checked, 250);
}

TEST(SmlTransform, SetRotationMatchesRodriguesForShortcutsAndGeneralAxes) {
    struct Case {
        float angle, x, y, z;
    };
    const Case cases[] = {
        {0.7f, 1, 0, 0}, {-1.2f, 0, 1, 0},     {0.5235988f, 0, 0, 1}, {0.5235988f, 0, 0, 2},
        {2.0f, 1, 1, 1}, {-0.3f, -2, 0.5f, 3}, {3.0f, 0, -1, 0},      {1.0f, 0.001f, 0, 0},
    };
    for (const Case& c : cases) {
        SMLTransform rotation;
        rotation.SetRotation(c.angle, c.x, c.y, c.z);
        EXPECT_FALSE(rotation.IsIdentity());
        ExpectNear(rotation, Rodrigues(c.angle, c.x, c.y, c.z), 1e-6f,
                   "axis (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) +
                       ")");
    }
    // A right-handed quarter turn about z takes x to y.
    SMLTransform quarter;
    quarter.SetRotation(1.5707964f, 0, 0, 1);
    SMLVector3 v;
    v.Set(1, 0, 0);
    quarter.RotateVector(v, v);
    EXPECT_NEAR(v.x, 0.0f, 1e-7f);
    EXPECT_NEAR(v.y, 1.0f, 1e-7f);
    EXPECT_EQ(v.z, 0.0f);
    // Any earlier translation is cleared.
    SMLTransform moved;
    moved.SetTranslation(SMLVector3().Set(1, 2, 3));
    moved.SetRotation(0.4f, 0, 1, 0);
    ExpectNear(moved, Rodrigues(0.4f, 0, 1, 0), 1e-6f, "after translation");
}

TEST(SmlTransform, RotateVectorUsesOnlyTheRotationBlock) {
    const Matrix m = {1, 2, 3, 100, 4, 5, 6, 200, 7, 8, 9, 300, 11, 12, 13, 14};
    const SMLTransform t(m.data());
    SMLVector3 in, out;
    in.Set(1, -1, 2);
    t.RotateVector(in, out);
    EXPECT_EQ(out.x, 1 - 2 + 6);
    EXPECT_EQ(out.y, 4 - 5 + 12);
    EXPECT_EQ(out.z, 7 - 8 + 18);
    t.RotateVector(in, in);
    EXPECT_EQ(in.x, out.x);
    EXPECT_EQ(in.y, out.y);
    EXPECT_EQ(in.z, out.z);
}

TEST(SmlTransform, ScaleTranslationTransposeSumsAndPointTransforms) {
    SMLTransform scale;
    scale.SetScale(SMLVector3().Set(2, 3, 4));
    EXPECT_FALSE(scale.IsIdentity());
    EXPECT_EQ(FloatsOf(scale), (Matrix{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));

    SMLTransform move;
    move.SetTranslation(SMLVector3().Set(1, 2, 3));
    float p[4];
    move.TransformPoint(SMLVector3().Set(10, 20, 30), p);
    EXPECT_EQ(p[0], 11.0f);
    EXPECT_EQ(p[1], 22.0f);
    EXPECT_EQ(p[2], 33.0f);
    EXPECT_EQ(p[3], 1.0f);
    float q[4] = {1, 1, 1, 0};
    move.Transform(q, q);
    EXPECT_EQ(q[0], 1.0f);
    EXPECT_EQ(q[3], 0.0f);
    EXPECT_EQ(move.Element(0, 3), 1.0f);
    EXPECT_EQ(move.Element(2, 3), 3.0f);

    move.Transpose();
    EXPECT_EQ(move.Element(3, 0), 1.0f);
    EXPECT_EQ(move.Element(3, 2), 3.0f);
    EXPECT_EQ(move.Element(0, 3), 0.0f);

    SMLTransform sum, difference;
    sum.Add(scale, move);
    difference.Subtract(scale, move);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(sum.Element(r, c), scale.Element(r, c) + move.Element(r, c));
            EXPECT_EQ(difference.Element(r, c), scale.Element(r, c) - move.Element(r, c));
        }
    }
    SMLTransform zero;
    zero.Subtract(SMLTransform(), SMLTransform());
    EXPECT_FALSE(zero.IsIdentity());
    EXPECT_EQ(zero.Element(0, 0), 0.0f);
}

TEST(SmlTransform, AxisAngleRecoversTheRotation) {
    SMLTransform rotation;
    rotation.SetRotation(1.1f, 1, 2, 2);
    SMLVector3 axis;
    float angle = 0;
    rotation.GetAxisAngle(axis, angle);
    EXPECT_NEAR(angle, 1.1f, 1e-5f);
    EXPECT_NEAR(axis.x, 1.0f / 3, 1e-5f);
    EXPECT_NEAR(axis.y, 2.0f / 3, 1e-5f);
    EXPECT_NEAR(axis.z, 2.0f / 3, 1e-5f);

    SMLTransform().GetAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 0.0f);
}

TEST(SmlMatrix3, ProductsWithAndWithoutTransposition) {
    const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const float b[9] = {0, 1, 0, -1, 0, 2, 3, 1, 1};
    const float at[9] = {1, 4, 7, 2, 5, 8, 3, 6, 10};
    const float bt[9] = {0, -1, 3, 1, 0, 1, 0, 2, 1};
    const auto reference = [](const float* x, const float* y, float* out) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                out[3 * r + c] = x[3 * r] * y[c] + x[3 * r + 1] * y[3 + c] + x[3 * r + 2] * y[6 + c];
            }
        }
    };
    struct Case {
        bool ta, tb;
        const float* x;
        const float* y;
    };
    for (const Case& c : {Case{false, false, a, b}, Case{true, false, at, b}, Case{false, true, a, bt},
                          Case{true, true, at, bt}}) {
        float expected[9], actual[9];
        reference(c.x, c.y, expected);
        SMLMatrix3Multiply(a, c.ta, b, c.tb, actual);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(actual[i], expected[i]) << c.ta << c.tb << " element " << i;
        }
    }
    float inPlace[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    SMLMatrix3Multiply(inPlace, false, inPlace, true, inPlace);
    EXPECT_EQ(inPlace[0], 14.0f);
    EXPECT_EQ(inPlace[8], 49.0f + 64.0f + 100.0f);

    SMLVector3 v, out;
    v.Set(1, 0, -1);
    SMLMatrix3TimesVector(a, v, out);
    EXPECT_EQ(out.x, -2.0f);
    EXPECT_EQ(out.y, -2.0f);
    EXPECT_EQ(out.z, -3.0f);
    SMLMatrix3TransposeTimesVector(a, v, v);
    EXPECT_EQ(v.x, -6.0f);
    EXPECT_EQ(v.y, -6.0f);
    EXPECT_EQ(v.z, -7.0f);
}
