#include "sml/SMLMath.h"
#include "sml/SMLVector3.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SmlScalar, InverseSqrtAndSqrtAreAccurateToFloatPrecision) {
    EXPECT_NEAR(static_cast<double>(InverseSqrt(4.0f)), 0.5, 0.5 * 1e-7);
    const float inputs[] = {1.0f, 2.0f, 4.0f, 0.01f, 3.0e-20f, 7.5e30f, 1.17549435e-38f * 4, 123456.789f};
    for (float x : inputs) {
        const double exact = std::sqrt(static_cast<double>(x));
        EXPECT_NEAR(static_cast<double>(InverseSqrt(x)) * exact, 1.0, 1e-7) << x;
        EXPECT_NEAR(SMLSqrt(x) / exact, 1.0, 2e-7) << x;
    }
    EXPECT_EQ(SMLSqrt(0.0f), 0.0f);
    EXPECT_EQ(SMLAbs(-2.5f), 2.5f);
    EXPECT_EQ(SMLAbs(2.5f), 2.5f);
    EXPECT_FLOAT_EQ(SMLSin(0.5f), std::sin(0.5f));
    EXPECT_FLOAT_EQ(SMLCos(0.5f), std::cos(0.5f));
}

TEST(SmlVector3, SetScaleDotAndLength) {
    SMLVector3 v;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    v.Set(1.0f, 2.0f, 3.0f).Scale(2.0f);
    EXPECT_EQ(v.Data()[0], 2.0f);
    EXPECT_EQ(v.Data()[1], 4.0f);
    EXPECT_EQ(v.Data()[2], 6.0f);
    SMLVector3 w;
    w.Set(-1.0f, 0.5f, 2.0f);
    EXPECT_EQ(SMLDot(v, w), -2.0f + 2.0f + 12.0f);
    EXPECT_EQ(v.LengthSquared(), 4.0f + 16.0f + 36.0f);
}

TEST(SmlVector3, NormalizeScalesToUnitLengthOrFallsBackForTinyVectors) {
    SMLVector3 v;
    v.Set(3.0f, 0.0f, 4.0f);
    EXPECT_NEAR(v.Normalize(), 0.2f, 1e-7f);
    EXPECT_NEAR(v.x, 0.6f, 1e-7f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 0.8f, 1e-7f);

    v.Set(1e-8f, 0.0f, 0.0f);
    EXPECT_GE(v.Normalize(), 8388608.0f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 0.0f);
}
