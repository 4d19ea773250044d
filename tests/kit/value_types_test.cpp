#include "kit/IwAxis2Placement.h"
#include "kit/IwExtent.h"
#include "kit/IwTA.h"
#include "kit/IwVector3d.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(KitVector, UnitizeDistanceAndAngle) {
    IwVector3d v(3, 0, 4);
    ASSERT_EQ(v.Unitize(), IW_SUCCESS);
    EXPECT_DOUBLE_EQ(v.Length(), 1.0);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    IwVector3d zero;
    EXPECT_NE(zero.Unitize(), IW_SUCCESS);
    EXPECT_EQ(zero, IwVector3d());

    EXPECT_DOUBLE_EQ(IwVector3d(1, 2, 3).DistanceBetween({4, 6, 3}), 5.0);
    EXPECT_NEAR(IwVector3d(1, 0, 0).AngleBetween({0, 0, 1}), M_PI / 2, 1e-15);
    EXPECT_NEAR(IwVector3d(1, 0, 0).AngleBetween({-2, 0, 0}), M_PI, 1e-15);
    EXPECT_NEAR(IwVector3d(1, 1e-9, 0).AngleBetween({1, 0, 0}), 1e-9, 1e-20);
    EXPECT_EQ(IwVector3d().AngleBetween({1, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(IwVector3d(1, 2, 3).Dot(IwVector3d(4, 5, 6)), 32.0);
    EXPECT_EQ(IwVector3d(1, 0, 0).Cross({0, 1, 0}), IwVector3d(0, 0, 1));
    EXPECT_EQ(IwVector3d(1, -2, 3) * -1.0, IwVector3d(-1, 2, -3));
}

TEST(KitExtent, EmptyUnionAndSphereBound) {
    IwExtent3d empty;
    EXPECT_TRUE(empty.IsEmpty());
    IwVector3d centre(7, 7, 7);
    double radius = -1;
    empty.ComputeSphereBound(centre, radius);
    EXPECT_EQ(centre, IwVector3d());
    EXPECT_EQ(radius, 0.0);

    IwExtent3d box({0, 0, 0}, {2, 4, 4}), result;
    empty.Union(box, result);
    EXPECT_EQ(result.GetMin(), IwVector3d(0, 0, 0));
    EXPECT_EQ(result.GetMax(), IwVector3d(2, 4, 4));
    box.Union(empty, result);
    EXPECT_EQ(result.GetMax(), IwVector3d(2, 4, 4));
    box.Union(IwExtent3d({-1, 1, 1}, {1, 5, 2}), result);
    EXPECT_EQ(result.GetMin(), IwVector3d(-1, 0, 0));
    EXPECT_EQ(result.GetMax(), IwVector3d(2, 5, 4));

    box.ComputeSphereBound(centre, radius);
    EXPECT_EQ(centre, IwVector3d(1, 2, 2));
    EXPECT_DOUBLE_EQ(radius, 3.0);

    IwExtent3d point;
    point.SetMinMax({1, 2, 3}, {1, 2, 3});
    EXPECT_FALSE(point.IsEmpty());
    point.ComputeSphereBound(centre, radius);
    EXPECT_EQ(radius, 0.0);
    EXPECT_TRUE(point.Contains({1, 2, 3}));
}

TEST(KitAxisPlacement, ViewTransformOrder) {
    // Translate by -centre, rotate about x, y, z in turn, then translate along -z: a point p maps to
    // Rz Ry Rx (p - centre) - d z.
    IwAxis2Placement frame;
    IwVector3d centre(1, 2, 3);
    frame.Translate(-centre);
    ASSERT_EQ(frame.RotateAboutAxis(M_PI / 2, {1, 0, 0}), IW_SUCCESS);
    ASSERT_EQ(frame.RotateAboutAxis(M_PI / 2, {0, 1, 0}), IW_SUCCESS);
    frame.Translate({0, 0, -10});
    // p - centre = (1, 0, 0): Rx leaves it, Ry turns +x to -z, then -10 along z.
    IwVector3d q = frame.TransformPoint({2, 2, 3});
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);
    EXPECT_NEAR(q.z, -11, 1e-12);
    // (0, 1, 0) offset: Rx turns +y to +z, Ry turns +z to +x.
    q = frame.TransformPoint({1, 3, 3});
    EXPECT_NEAR(q.x, 1, 1e-12);
    EXPECT_NEAR(q.z, -10, 1e-12);

    double m[16];
    frame.GetMatrix4x4(m);
    IwVector3d p(5, -1, 2);
    IwVector3d viaMatrix(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                         m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                         m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    EXPECT_LT(viaMatrix.DistanceBetween(frame.TransformPoint(p)), 1e-12);
    EXPECT_EQ(m[15], 1.0);
    EXPECT_NE(frame.RotateAboutAxis(1.0, {0, 0, 0}), IW_SUCCESS);
}

TEST(KitArray, AddAppendAndBounds) {
    IwTA<int> a, b;
    EXPECT_EQ(a.Add(5), 0);
    EXPECT_EQ(a.Add(6), 1);
    b.Append(7);
    b.Append(a);
    ASSERT_EQ(b.GetSize(), 3);
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(b[2], 6);
    EXPECT_EQ(b.Find(5), 1);
    EXPECT_THROW(b[3], std::out_of_range);
    EXPECT_THROW(b[-1], std::out_of_range);
    b.RemoveAll();
    EXPECT_EQ(b.GetSize(), 0);
}
