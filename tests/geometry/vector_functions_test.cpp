#include "geometry/VectorFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(VectorFunctions, DifferenceScaleNormalizeAndLength) {
    const double p[3] = {1.5, -2.0, 7.0};
    double d[3];
    VecDifference(p, p, d);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[2], 0.0);
    const double q[3] = {0.5, 1.0, 2.0};
    VecDifference(p, q, d);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], -3.0);
    EXPECT_EQ(d[2], 5.0);
    VecScale(-2.0, d, d);
    EXPECT_EQ(d[0], -2.0);
    EXPECT_EQ(d[1], 6.0);
    EXPECT_EQ(d[2], -10.0);
    EXPECT_EQ(VecLengthSquared(d), 4.0 + 36.0 + 100.0);

    const double v[3] = {0.0, 3.0, 4.0};
    double n[3];
    VecNormalize(v, n);
    EXPECT_DOUBLE_EQ(n[0], 0.0);
    EXPECT_DOUBLE_EQ(n[1], 0.6);
    EXPECT_DOUBLE_EQ(n[2], 0.8);
    double inPlace[3] = {0.0, 3.0, 4.0};
    VecNormalize(inPlace, inPlace);
    EXPECT_EQ(inPlace[1], n[1]);
    EXPECT_EQ(inPlace[2], n[2]);
}

TEST(VectorFunctions, FurtherThreeVectorFunctions) {
    const double a[3] = {1.0, 2.0, 3.0};
    const double b[3] = {-2.0, 0.5, 4.0};
    double out[3];
    VecSum(a, b, out);
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(out[2], 7.0);
    VecDivide(a, 4.0, out);
    EXPECT_EQ(out[1], 0.5);
    EXPECT_EQ(VecDot(a, b), -2.0 + 1.0 + 12.0);
    double c[3] = {1.0, 0.0, 0.0};
    const double y[3] = {0.0, 1.0, 0.0};
    VecCross(c, y, c); // x cross y = z, written over an input
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 1.0);
    VecCross(a, b, out);
    EXPECT_DOUBLE_EQ(VecDot(out, a), 0.0);
    EXPECT_DOUBLE_EQ(VecDot(out, b), 0.0);
    const double e[3] = {3.0, 0.0, 4.0};
    EXPECT_EQ(VecLength(e), 5.0);
    EXPECT_DOUBLE_EQ(VecDistance(a, b), std::sqrt(9.0 + 2.25 + 1.0));
    double z[3] = {1.0, 1.0, 1.0};
    VecZero(z);
    EXPECT_EQ(VecLengthSquared(z), 0.0);
    VecUnitize(z);
    EXPECT_EQ(VecLengthSquared(z), 0.0);
    double u[3] = {0.0, -5.0, 0.0};
    VecUnitize(u);
    EXPECT_EQ(u[1], -1.0);

    std::mt19937 random(7);
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 2000; ++i) {
        double r[3];
        VecRandomUnit(random, r);
        EXPECT_NEAR(VecLength(r), 1.0, 1e-12);
        VecSum(sum, r, sum);
    }
    // Uniform directions average out near the origin.
    EXPECT_LT(VecLength(sum) / 2000.0, 0.1);
}

TEST(VectorFunctions, TwoDimensionalFunctionsAndTriangleApex) {
    const double v[2] = {1.0, 0.0};
    double r[2];
    Vec2Rotate(v, M_PI / 2, r);
    EXPECT_NEAR(r[0], 0.0, 1e-15);
    EXPECT_NEAR(r[1], 1.0, 1e-15);
    const double a[2] = {1.0, 2.0}, b[2] = {4.0, 6.0};
    double out[2];
    Vec2Difference(b, a, out);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[1], 4.0);
    EXPECT_EQ(Vec2Length(out), 5.0);
    EXPECT_EQ(Vec2Distance(a, b), 5.0);
    Vec2Sum(a, b, out);
    EXPECT_EQ(out[1], 8.0);
    Vec2Scale(0.5, b, out);
    EXPECT_EQ(out[0], 2.0);
    Vec2Normalize(b, out);
    EXPECT_DOUBLE_EQ(out[0], 4.0 / std::sqrt(52.0));
    const double zero[2] = {0.0, 0.0};
    Vec2Normalize(zero, out);
    EXPECT_EQ(out[0], 0.0);

    // A 3-4-5 right triangle on the base (0,0)-(5,0): the apex lies left of the base direction.
    const double p[2] = {0.0, 0.0}, q[2] = {5.0, 0.0};
    double apex[2] = {99.0, 99.0};
    ASSERT_TRUE(TriangleApex(p, q, 3.0, 4.0, apex));
    EXPECT_NEAR(apex[0], 1.8, 1e-12);
    EXPECT_NEAR(apex[1], 2.4, 1e-12);
    EXPECT_NEAR(Vec2Distance(apex, p), 3.0, 1e-12);
    EXPECT_NEAR(Vec2Distance(apex, q), 4.0, 1e-12);
    // Flat triangle: the apex lies on the base.
    ASSERT_TRUE(TriangleApex(p, q, 2.0, 3.0, apex));
    EXPECT_NEAR(apex[0], 2.0, 1e-12);
    EXPECT_NEAR(apex[1], 0.0, 1e-7);
    // Sides too short to meet, and a base of no length: no apex, output untouched.
    double untouched[2] = {7.0, 7.0};
    EXPECT_FALSE(TriangleApex(p, q, 1.0, 1.0, untouched));
    EXPECT_FALSE(TriangleApex(p, p, 1.0, 1.0, untouched));
    EXPECT_EQ(untouched[0], 7.0);
}
