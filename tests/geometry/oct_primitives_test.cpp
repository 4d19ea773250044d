#include "geometry/OctPrimitives.h"
#include "geometry/OctTreeBox.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const OctTreeBox kUnitBox(0, 1, 0, 1, 0, 1);

} // namespace

TEST(OctTreeBox, EmptyBoxUnionAndCentre) {
    OctTreeBox box;
    EXPECT_EQ(box.xMin, 99999999.9);
    EXPECT_EQ(box.zMax, -99999999.9);
    EXPECT_EQ(box.yCentre, -9999.0);
    EXPECT_EQ(box.radiusSquared, -9999.0);

    box.Union(OctTreeBox(2, 2, -3, -3, 5, 5));
    EXPECT_EQ(box.xMin, 2.0);
    EXPECT_EQ(box.xMax, 2.0);
    EXPECT_EQ(box.yMin, -3.0);
    EXPECT_EQ(box.yMax, -3.0);
    EXPECT_EQ(box.zCentre, 5.0);
    EXPECT_EQ(box.radiusSquared, 0.0);

    box.Union(OctTreeBox(0, 1, 0, 1, 0, 1));
    EXPECT_EQ(box.xMin, 0.0);
    EXPECT_EQ(box.xMax, 2.0);
    EXPECT_EQ(box.yMin, -3.0);
    EXPECT_EQ(box.yMax, 1.0);
    EXPECT_EQ(box.zMin, 0.0);
    EXPECT_EQ(box.zMax, 5.0);
    EXPECT_EQ(box.xCentre, 1.0);
    EXPECT_EQ(box.yCentre, -1.0);
    EXPECT_EQ(box.radiusSquared, 1.0 + 4.0 + 6.25);
}

TEST(OctTreeBox, ContainsIncludesFacesEdgesAndCorners) {
    struct Case {
        IwVector3d p;
        bool inside;
    };
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, true},    {{0, 0.5, 0.5}, true},  {{1, 1, 0.5}, true},
        {{1, 1, 1}, true},          {{0, 0, 0}, true},      {{1.0000001, 0.5, 0.5}, false},
        {{0.5, -1e-9, 0.5}, false}, {{0.5, 0.5, 2}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnitBox.Contains(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST(OctTreeBox, OctantsFollowTheirIndexOrder) {
    // upper x = [1, 2], lower x = [0, 1]; likewise y in [0, 4] and z in [0, 6].
    struct Case {
        double xMin, xMax, yMin, yMax, zMin, zMax;
    };
    const Case expected[8] = {
        {1, 2, 2, 4, 3, 6}, {0, 1, 2, 4, 3, 6}, {0, 1, 0, 2, 3, 6}, {1, 2, 0, 2, 3, 6},
        {1, 2, 2, 4, 0, 3}, {0, 1, 2, 4, 0, 3}, {0, 1, 0, 2, 0, 3}, {1, 2, 0, 2, 0, 3},
    };
    const OctTreeBox parent(0, 2, 0, 4, 0, 6);
    for (int i = 0; i < 8; ++i) {
        OctTreeBox box = parent;
        box.MakeOctant(i);
        const Case& e = expected[i];
        EXPECT_EQ(box.xMin, e.xMin) << i;
        EXPECT_EQ(box.xMax, e.xMax) << i;
        EXPECT_EQ(box.yMin, e.yMin) << i;
        EXPECT_EQ(box.yMax, e.yMax) << i;
        EXPECT_EQ(box.zMin, e.zMin) << i;
        EXPECT_EQ(box.zMax, e.zMax) << i;
        EXPECT_EQ(box.xCentre, (e.xMin + e.xMax) / 2) << i;
        EXPECT_EQ(box.radiusSquared, 0.25 + 1.0 + 2.25) << i;
    }
    OctTreeBox unchanged = parent;
    unchanged.MakeOctant(8);
    EXPECT_EQ(unchanged.xMax, 2.0);
    EXPECT_EQ(unchanged.zMin, 0.0);
}

TEST(OctTreeBox, RayHit) {
    struct Case {
        const char* name;
        IwVector3d origin, direction;
        bool hits;
        IwVector3d hit;
    };
    const Case cases[] = {
        {"from inside: the origin", {0.2, 0.3, 0.4}, {1, 0, 0}, true, {0.2, 0.3, 0.4}},
        {"head on, unnormalised", {-2, 0.5, 0.5}, {3, 0, 0}, true, {0, 0.5, 0.5}},
        {"oblique from above", {0.5, 0.5, 3}, {0.1, 0, -1}, true, {0.7, 0.5, 1}},
        {"pointing away", {-2, 0.5, 0.5}, {-1, 0, 0}, false, {}},
        {"passing beside", {-2, 2, 0.5}, {1, 0, 0}, false, {}},
        {"parallel outside", {-2, 0.5, 3}, {0, 1, 0}, false, {}},
        {"through an edge", {-1, -1, 0.5}, {1, 1, 0}, true, {0, 0, 0.5}},
    };
    for (const Case& c : cases) {
        IwVector3d hit;
        ASSERT_EQ(kUnitBox.RayHit(c.origin, c.direction, hit), c.hits) << c.name;
        if (c.hits) {
            EXPECT_NEAR(hit.x, c.hit.x, 1e-12) << c.name;
            EXPECT_NEAR(hit.y, c.hit.y, 1e-12) << c.name;
            EXPECT_NEAR(hit.z, c.hit.z, 1e-12) << c.name;
        }
    }
}

TEST(OctTreeBox, SegmentHit) {
    struct Case {
        const char* name;
        IwVector3d p0, p1;
        bool hits;
    };
    const Case cases[] = {
        {"start inside", {0.5, 0.5, 0.5}, {5, 5, 5}, true},
        {"end on a face", {-3, 0.5, 0.5}, {0, 0.5, 0.5}, true},
        {"through, both ends outside", {-1, 0.5, 0.5}, {2, 0.5, 0.5}, true},
        {"through, reversed", {2, 0.3, 0.6}, {-1, 0.4, 0.5}, true},
        {"stops short though its line crosses", {-3, 0.5, 0.5}, {-0.5, 0.5, 0.5}, false},
        {"starts past the box", {2, 0.5, 0.5}, {4, 0.5, 0.5}, false},
        {"zero length outside", {2, 2, 2}, {2, 2, 2}, false},
        {"zero length inside", {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, true},
        {"misses beside", {-1, 1.5, 0.5}, {2, 1.5, 0.5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnitBox.SegmentHit(c.p0, c.p1), c.hits) << c.name;
    }
}

TEST(OctTreeBox, LineHitsSphereAndPointToLine) {
    // Bounding sphere of the unit box: centre (0.5, 0.5, 0.5), radius sqrt(0.75) ~ 0.866.
    EXPECT_TRUE(kUnitBox.LineHitsSphere({-5, 0.5, 0.5}, {-4, 0.5, 0.5}));  // the line, not the segment
    EXPECT_TRUE(kUnitBox.LineHitsSphere({0.5, 1.35, -3}, {0.5, 1.35, 3})); // 0.85 from the centre
    EXPECT_FALSE(kUnitBox.LineHitsSphere({0.5, 1.4, -3}, {0.5, 1.4, 3}));  // 0.9 from the centre

    IwVector3d foot(7, 7, 7);
    ASSERT_TRUE(pntToLine1({3, 4, 0}, {0, 0, 0}, {2, 0, 0}, foot));
    EXPECT_EQ(foot, IwVector3d(3, 0, 0));
    foot = {7, 7, 7};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pntToLine1({3, 4, 0}, {0, 0, 0}, {1e-4, 0, 0}, foot));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad denominator in pntToLine1!\n");
    EXPECT_EQ(foot, IwVector3d(7, 7, 7));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kUnitBox.LineHitsSphere({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}));
    testing::internal::GetCapturedStderr();
}

TEST(RayTriangle, ResultCodesPointsAndNormals) {
    const OctTriangle unit{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    struct Case {
        const char* name;
        OctTriangle triangle;
        OctSegment segment;
        int result;
        IwVector3d point;
    };
    const Case cases[] = {
        {"interior hit from above", unit, {{0.5, 0.5, 3}, {0.5, 0.5, 2}}, 1, {0.5, 0.5, 0}},
        {"beyond the segment's end", unit, {{0.5, 0.5, 30}, {0.5, 0.5, 29}}, 1, {0.5, 0.5, 0}},
        {"triangle behind the start", unit, {{0.5, 0.5, 3}, {0.5, 0.5, 4}}, 0, {}},
        {"through a vertex", unit, {{2, 0, -1}, {2, 0, 1}}, 1, {2, 0, 0}},
        {"through the hypotenuse", unit, {{1, 1, -1}, {1, 1, 1}}, 1, {1, 1, 0}},
        {"through an axis edge", unit, {{1, 0, -1}, {1, 0, 1}}, 1, {1, 0, 0}},
        {"outside, beside the hypotenuse", unit, {{1.01, 1, -1}, {1.01, 1, 1}}, 0, {}},
        {"outside, negative side", unit, {{-0.01, 1, -1}, {-0.01, 1, 1}}, 0, {}},
        {"parallel above the plane", unit, {{0.5, 0.5, 1}, {1.5, 0.5, 1}}, 0, {}},
        {"parallel in the plane", unit, {{0.5, 0.5, 0}, {1.5, 0.5, 0}}, 2, {}},
        {"two equal vertices", {{0, 0, 0}, {0, 0, 0}, {0, 2, 0}}, {{0, 1, 1}, {0, 1, -1}}, -1, {}},
        {"collinear vertices", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, {{0, 1, 1}, {0, 1, -1}}, -1, {}},
        // Small units: a triangle a hundredth of a millimetre across, in metres, is still a triangle.
        {"tiny triangle",
         {{0, 0, 0}, {1e-5, 0, 0}, {0, 1e-5, 0}},
         {{2e-6, 2e-6, 1}, {2e-6, 2e-6, 0.5}},
         1,
         {2e-6, 2e-6, 0}},
        {"huge triangle",
         {{0, 0, 5e6}, {1e7, 0, 5e6}, {0, 1e7, 5e6}},
         {{1e6, 1e6, 0}, {1e6, 1e6, 1}},
         1,
         {1e6, 1e6, 5e6}},
    };
    for (const Case& c : cases) {
        IwVector3d point(-7, -7, -7), normal(-7, -7, -7);
        ASSERT_EQ(IntersectRayTriangle(c.segment, c.triangle, point, normal), c.result) << c.name;
        if (c.result == 1) {
            const double scale = std::max(1.0, c.point.Length());
            EXPECT_NEAR(point.x, c.point.x, 1e-12 * scale) << c.name;
            EXPECT_NEAR(point.y, c.point.y, 1e-12 * scale) << c.name;
            EXPECT_NEAR(point.z, c.point.z, 1e-12 * scale) << c.name;
            const IwVector3d expectedNormal =
                (c.triangle.v1 - c.triangle.v0).Cross(c.triangle.v2 - c.triangle.v0);
            EXPECT_EQ(normal, expectedNormal) << c.name;
        }
    }
    // The normal's length is twice the area, and it follows the vertex order.
    IwVector3d point, normal;
    ASSERT_EQ(IntersectRayTriangle({{0.5, 0.5, 3}, {0.5, 0.5, 2}}, unit, point, normal), 1);
    EXPECT_EQ(normal, IwVector3d(0, 0, 4));
    const OctTriangle reversed{unit.v0, unit.v2, unit.v1};
    ASSERT_EQ(IntersectRayTriangle({{0.5, 0.5, 3}, {0.5, 0.5, 2}}, reversed, point, normal), 1);
    EXPECT_EQ(normal, IwVector3d(0, 0, -4));
}

TEST(PointToSegmentDistance, BandAroundTheSegment) {
    const IwVector3d a(0, 0, 0), b(10, 0, 0);
    struct Case {
        const char* name;
        IwVector3d p, a, b;
        double distance;
    };
    const Case cases[] = {
        {"beside the middle", {5, 3, 4}, a, b, 5.0},
        {"foot 4 beyond the end", {14, 2, 0}, a, b, 2.0},
        {"foot 4 before the start", {-4, 0, 1.5}, a, b, 1.5},
        {"foot 6 beyond the end", {16, 2, 0}, a, b, 9999999999.0},
        {"reversed segment, foot 6 before", {-6, 1, 0}, b, a, 9999999999.0},
        {"zero-length segment", {1, 1, 1}, a, a, 9999999999.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PointToSegmentDistance(c.p, c.a, c.b), c.distance) << c.name;
    }
}

TEST(TriangleOverlapsBox, SharedPointsAreFoundAndSeparationIsReported) {
    struct Case {
        const char* name;
        OctTriangle triangle;
        bool overlaps;
    };
    const Case cases[] = {
        {"vertex inside", {{0.5, 0.5, 0.5}, {5, 5, 5}, {5, 6, 5}}, true},
        {"only the interior crosses the box", {{-10, -10, 0.5}, {20, -10, 0.5}, {-10, 20, 0.5}}, true},
        {"plane through the box, triangle beside", {{2, 2, 0.5}, {3, 2, 0.5}, {2, 3, 0.5}}, false},
        {"edge passes the corner outside", {{0.8, 1.3, 0.5}, {1.3, 0.8, 0.5}, {2, 2, 0.5}}, false},
        {"touches a face", {{1, 0.2, 0.2}, {2, 0.2, 0.2}, {1, 0.8, 0.8}}, true},
        {"tilted, cutting the far corner", {{2.9, 0, 0}, {0, 2.9, 0}, {0, 0, 2.9}}, true},
        {"tilted, just past the far corner", {{3.01, 0, 0}, {0, 3.01, 0}, {0, 0, 3.01}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TriangleOverlapsBox(c.triangle, kUnitBox), c.overlaps) << c.name;
    }
}

TEST(TriangleOverlapsBox, AgreesWithDenseSampling) {
    // A triangle overlaps the box when a sample of it lies inside; the test may only add margin-sized
    // overlaps, never miss one that sampling finds.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-1.5, 2.5);
    int overlapping = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const OctTriangle t{{coordinate(random), coordinate(random), coordinate(random)},
                            {coordinate(random), coordinate(random), coordinate(random)},
                            {coordinate(random), coordinate(random), coordinate(random)}};
        bool sampledInside = false;
        for (int i = 0; i <= 60 && !sampledInside; ++i) {
            for (int j = 0; i + j <= 60 && !sampledInside; ++j) {
                const double s = i / 60.0, u = j / 60.0;
                const IwVector3d p = t.v0 + (t.v1 - t.v0) * s + (t.v2 - t.v0) * u;
                sampledInside = kUnitBox.Contains(p);
            }
        }
        const bool overlaps = TriangleOverlapsBox(t, kUnitBox);
        if (sampledInside) {
            EXPECT_TRUE(overlaps) << "trial " << trial;
        }
        overlapping += overlaps;
    }
    EXPECT_GT(overlapping, 50);
    EXPECT_LT(overlapping, 390);
}
