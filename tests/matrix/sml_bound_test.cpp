// Sphere and box bounds: the worked cases, containment of what they bound (also after transforms),
// plane culling and segment tests.
#include "sml/SMLBound.h"
#include "smlx_test_support.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using BoundTest = SMLXTest;

SMLVector3 V(float x, float y, float z) {
    SMLVector3 v;
    v.Set(x, y, z);
    return v;
}

void ExpectVector(const SMLVector3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

struct Matrix34 {
    float m[3][4];
};

Matrix34 RotationZ(float degrees, float scale = 1.0f) {
    const double a = degrees * M_PI / 180.0;
    const float c = float(std::cos(a)) * scale, s = float(std::sin(a)) * scale;
    return {{{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, scale, 0}}};
}

// Points pulled a hair towards the center, so that float rounding of the bound does not decide.
SMLVector3 Inward(const SMLVector3& p, const SMLVector3& c) {
    return V(c.x + (p.x - c.x) * 0.9999f, c.y + (p.y - c.y) * 0.9999f, c.z + (p.z - c.z) * 0.9999f);
}

TEST_F(BoundTest, SphereGrowsByPointsAndSpheres) {
    SMLSphereBound s;
    s.IncludePoint(V(10, 0, 0));
    ExpectVector(s.center, 5, 0, 0);
    EXPECT_FLOAT_EQ(s.radius, 5);

    SMLSphereBound unit(V(0, 0, 0), 1), far(V(4, 0, 0), 1), inner(V(0.2f, 0, 0), 0.5f);
    SMLSphereBound grown(unit);
    grown.IncludeSphere(&far);
    ExpectVector(grown.center, 2, 0, 0);
    EXPECT_FLOAT_EQ(grown.radius, 3);
    SMLSphereBound same(unit);
    same.IncludeSphere(&inner);
    ExpectVector(same.center, 0, 0, 0);
    EXPECT_FLOAT_EQ(same.radius, 1);
    same.IncludeSphere(nullptr);
    EXPECT_FLOAT_EQ(same.radius, 1);

    // An enclosing sphere replaces this one; an empty one (radius 0) is replaced by the other.
    SMLSphereBound big(V(1, 1, 1), 10), empty;
    SMLSphereBound small(unit);
    small.IncludeSphere(&big);
    ExpectVector(small.center, 1, 1, 1);
    EXPECT_FLOAT_EQ(small.radius, 10);
    empty.IncludeSphere(&far);
    EXPECT_FLOAT_EQ(empty.radius, 1);
}

TEST_F(BoundTest, BoxGrowsByPointsAndBoxes) {
    SMLBoxBound b(V(0, 0, 0), V(1, 1, 1));
    b.IncludePoint(V(3, 0, 0));
    ExpectVector(b.center, 1, 0, 0);
    ExpectVector(b.halfExtent, 2, 1, 1);

    SMLBoxBound other(V(0, 5, 0), V(1, 1, 1));
    b.IncludeBox(&other);
    ExpectVector(b.center, 1, 2.5f, 0);
    ExpectVector(b.halfExtent, 2, 3.5f, 1);

    // A zero-sized or inverted box is not included; an empty receiver takes the other box.
    SMLBoxBound point(V(50, 50, 50), V(0, 0, 0)), inverted(V(50, 50, 50), V(-1, 1, 1)), empty;
    SMLBoxBound before(b);
    b.IncludeBox(&point);
    b.IncludeBox(&inverted);
    ExpectVector(b.halfExtent, before.halfExtent.x, before.halfExtent.y, before.halfExtent.z);
    empty.IncludeBox(&other);
    ExpectVector(empty.center, 0, 5, 0);
    empty.SetFromPoints(nullptr, 0); // no points: nothing to read, the box stays
    ExpectVector(empty.center, 0, 5, 0);

    SMLSphereBound sphere(V(10, 0, 0), 1);
    SMLBoxBound fromSphere;
    fromSphere.IncludeSphere(&sphere);
    ExpectVector(fromSphere.halfExtent, 1, 1, 1);
    fromSphere.IncludeSphere(&sphere);
    ExpectVector(fromSphere.center, 10, 0, 0);
}

TEST_F(BoundTest, PlaneCulling) {
    SMLSphereBound unit(V(0, 0, 0), 1);
    SMLPlane xMinus1{V(1, 0, 0), -1}, xPlus1{V(1, 0, 0), 1};
    EXPECT_FALSE(unit.IsOutsidePlanes(&xMinus1, 1));
    EXPECT_TRUE(unit.IsOutsidePlanes(&xPlus1, 1)); // distance 1 equals the radius
    SMLPlane both[] = {xMinus1, xPlus1};
    EXPECT_TRUE(unit.IsOutsidePlanes(both, 2));
    EXPECT_TRUE(SMLSphereBound().IsOutsidePlanes(&xMinus1, 1)); // empty

    SMLBoxBound box(V(0, 0, 0), V(1, 1, 1));
    EXPECT_FALSE(box.IsOutsidePlanes(&xPlus1, 1)); // deepest corner at distance 0
    SMLPlane xPlus2{V(1, 0, 0), 2};
    EXPECT_TRUE(box.IsOutsidePlanes(&xPlus2, 1));
    SMLPlane tilted{V(-0.6f, 0, 0.8f), 1.3f};
    EXPECT_FALSE(box.IsOutsidePlanes(&tilted, 1)); // corner (1, y, -1) lies at -0.1
    EXPECT_TRUE(SMLBoxBound(V(0, 0, 0), V(-1, 1, 1)).IsOutsidePlanes(&xMinus1, 1));
}

TEST_F(BoundTest, Containment) {
    SMLSphereBound unit(V(0, 0, 0), 1);
    EXPECT_TRUE(unit.ContainsSphere(&unit));
    EXPECT_FALSE(unit.ContainsSphere(nullptr));
    SMLBoxBound emptyBox(V(9, 9, 9), V(-1, 1, 1));
    EXPECT_TRUE(unit.ContainsBox(&emptyBox));
    SMLBoxBound cube(V(0, 0, 0), V(0.57f, 0.57f, 0.57f)), bigCube(V(0, 0, 0), V(0.58f, 0.58f, 0.58f));
    EXPECT_TRUE(unit.ContainsBox(&cube));     // corner at 0.987
    EXPECT_FALSE(unit.ContainsBox(&bigCube)); // corner at 1.005
    EXPECT_TRUE(unit.Contains(&cube));
    EXPECT_TRUE(unit.ContainsPoint(V(0.6f, 0.8f, 0)));
    EXPECT_FALSE(unit.ContainsPoint(V(0.6f, 0.6f, 0.6f)));

    SMLBoxBound box(V(1, 1, 1), V(1, 2, 3));
    EXPECT_TRUE(box.ContainsPoint(V(2, 3, 4)));
    EXPECT_FALSE(box.ContainsPoint(V(2, 3, 4.01f)));
    EXPECT_FALSE(box.ContainsPoint(V(-0.01f, 1, 1)));
    SMLSphereBound inBox(V(1, 1, 1), 1), tooBig(V(1, 1, 1), 1.5f);
    EXPECT_TRUE(box.ContainsSphere(&inBox));
    EXPECT_FALSE(box.ContainsSphere(&tooBig));
    EXPECT_TRUE(box.Contains(&inBox));
    EXPECT_FALSE(box.Contains(nullptr));
    SMLBoxBound inner(V(1, 1, 1), V(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(box.ContainsBox(&inner));
    EXPECT_FALSE(inner.ContainsBox(&box));
}

TEST_F(BoundTest, BoundsContainWhatTheyAreMadeFrom) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f), r(0.1f, 5.0f);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<SMLVector3> points(1 + trial * 3);
        for (SMLVector3& p : points) {
            p = V(u(rng), u(rng), u(rng));
        }
        SMLSphereBound sphere;
        SMLBoxBound box;
        sphere.SetFromPoints(points.data(), int(points.size()));
        box.SetFromPoints(points.data(), int(points.size()));
        SMLSphereBound grown;
        for (const SMLVector3& p : points) {
            grown.IncludePoint(p);
        }
        for (const SMLVector3& p : points) {
            EXPECT_TRUE(sphere.ContainsPoint(Inward(p, sphere.center)));
            EXPECT_TRUE(box.ContainsPoint(Inward(p, box.center)));
            EXPECT_TRUE(grown.ContainsPoint(Inward(p, grown.center)));
        }

        std::vector<SMLSphereBound> spheres;
        std::vector<SMLBoxBound> boxes;
        for (int i = 0; i < 4; ++i) {
            spheres.emplace_back(V(u(rng), u(rng), u(rng)), r(rng));
            boxes.emplace_back(V(u(rng), u(rng), u(rng)), V(r(rng), r(rng), r(rng)));
        }
        std::vector<const SMLSphereBound*> sp;
        std::vector<const SMLBoxBound*> bp;
        std::vector<const SMLBound*> all;
        for (int i = 0; i < 4; ++i) {
            sp.push_back(&spheres[i]);
            bp.push_back(&boxes[i]);
            all.push_back(&spheres[i]);
            all.push_back(&boxes[i]);
        }
        SMLSphereBound sphereOfSpheres, sphereOfBoxes, sphereOfAll;
        SMLBoxBound boxOfSpheres, boxOfBoxes, boxOfAll;
        sphereOfSpheres.SetFromSpheres(sp.data(), 4);
        sphereOfBoxes.SetFromBoxes(bp.data(), 4);
        sphereOfAll.SetFromBounds(all.data(), 8);
        boxOfSpheres.SetFromSpheres(sp.data(), 4);
        boxOfBoxes.SetFromBoxes(bp.data(), 4);
        boxOfAll.SetFromBounds(all.data(), 8);
        for (int i = 0; i < 4; ++i) {
            // A hair smaller, for the same reason as Inward.
            SMLSphereBound s(spheres[i].center, spheres[i].radius * 0.999f);
            SMLBoxBound b(boxes[i].center, V(boxes[i].halfExtent.x * 0.999f, boxes[i].halfExtent.y * 0.999f,
                                             boxes[i].halfExtent.z * 0.999f));
            EXPECT_TRUE(sphereOfSpheres.ContainsSphere(&s));
            EXPECT_TRUE(boxOfSpheres.ContainsSphere(&s));
            EXPECT_TRUE(sphereOfBoxes.ContainsBox(&b));
            EXPECT_TRUE(boxOfBoxes.ContainsBox(&b));
            EXPECT_TRUE(sphereOfAll.Contains(&s));
            EXPECT_TRUE(sphereOfAll.Contains(&b));
            EXPECT_TRUE(boxOfAll.Contains(&s));
            EXPECT_TRUE(boxOfAll.Contains(&b));
        }
    }
}

TEST_F(BoundTest, TransformedSphereStillBounds) {
    SMLSphereBound unit(V(0, 0, 0), 2), out;
    Matrix34 quarter = RotationZ(90);
    out.SetTransformed(&unit, quarter.m);
    EXPECT_FLOAT_EQ(out.radius, 2);
    Matrix34 scale3 = {{{3, 0, 0, 1}, {0, 3, 0, 2}, {0, 0, 3, 3}}};
    out.SetTransformed(&unit, scale3.m);
    EXPECT_FLOAT_EQ(out.radius, 6);
    ExpectVector(out.center, 1, 2, 3);

    // Under an eighth turn every element is about 0.707, yet the sphere's points keep their distance.
    Matrix34 eighth = RotationZ(45);
    out.SetTransformed(&unit, eighth.m);
    EXPECT_TRUE(out.ContainsPoint(Inward(SMLTransformPoint(eighth.m, V(2, 0, 0)), out.center)));
    EXPECT_GE(out.radius, 2.0f);

    std::mt19937 rng(12);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int trial = 0; trial < 50; ++trial) {
        Matrix34 m;
        for (auto& row : m.m) {
            for (float& e : row) {
                e = u(rng);
            }
        }
        SMLSphereBound source(V(u(rng), u(rng), u(rng)), 1.5f);
        SMLBoxBound box(V(u(rng), u(rng), u(rng)), V(0.5f, 1.0f, 1.5f));
        SMLSphereBound ofSphere, ofBox;
        ofSphere.SetTransformed(&source, m.m);
        ofBox.SetTransformed(&box, m.m);
        for (int k = 0; k < 20; ++k) {
            SMLVector3 d = V(u(rng), u(rng), u(rng));
            d.Scale(1.5f / SMLLength(d)); // on the source sphere
            SMLVector3 p;
            source.center.Sum(d, p);
            EXPECT_TRUE(ofSphere.ContainsPoint(Inward(SMLTransformPoint(m.m, p), ofSphere.center)));
        }
        box.UpdateCorners();
        for (const SMLVector3& corner : box.corners) {
            EXPECT_TRUE(ofBox.ContainsPoint(Inward(SMLTransformPoint(m.m, corner), ofBox.center)));
        }
    }
}

TEST_F(BoundTest, TransformedBoxIsTheBoxOfTheTransformedCorners) {
    SMLBoxBound box(V(0, 0, 0), V(1, 2, 3)), out;
    Matrix34 quarter = RotationZ(90);
    out.SetTransformedBox(box, quarter.m);
    EXPECT_NEAR(out.halfExtent.x, 2, 1e-6);
    EXPECT_NEAR(out.halfExtent.y, 1, 1e-6);
    EXPECT_NEAR(out.halfExtent.z, 3, 1e-6);

    Matrix34 eighth = RotationZ(45, 2.0f);
    eighth.m[0][3] = 5;
    SMLBoxBound moved(V(1, 0, 0), V(1, 1, 1));
    moved.SetTransformed(&moved, eighth.m); // a box may be transformed in place
    moved.UpdateCorners();
    SMLBoxBound source(V(1, 0, 0), V(1, 1, 1));
    source.UpdateCorners();
    for (const SMLVector3& corner : source.corners) {
        EXPECT_TRUE(moved.ContainsPoint(Inward(SMLTransformPoint(eighth.m, corner), moved.center)));
    }
    EXPECT_NEAR(moved.halfExtent.x, 2 * std::sqrt(2.0f), 1e-5);

    SMLSphereBound sphere(V(0, 0, 0), 1);
    SMLBoxBound unchanged(V(7, 7, 7), V(1, 1, 1));
    unchanged.SetTransformed(&sphere, quarter.m);
    ExpectVector(unchanged.center, 7, 7, 7);
}

struct SegmentCase {
    const char* name;
    SMLVector3 p0, p1;
    bool sphere; // against the unit sphere at the origin
    bool box;    // against the box of half extents 1 at the origin
};

TEST_F(BoundTest, SegmentTests) {
    const std::vector<SegmentCase> cases = {
        {"through", V(-5, 0, 0), V(5, 0, 0), true, true},
        {"stops short", V(-5, 0, 0), V(-3, 0, 0), false, false},
        {"starts inside", V(0.2f, 0, 0), V(9, 9, 9), true, true},
        {"points away", V(3, 0, 0), V(9, 0, 0), false, false},
        {"passes beside", V(-5, 2, 0), V(5, 2, 0), false, false},
        {"crosses a box corner only", V(-5, 0.9f, 0.9f), V(5, 0.9f, 0.9f), false, true},
        {"diagonal through", V(-3, -3, -3), V(3, 3, 3), true, true},
        {"diagonal missing", V(3, -3, 0), V(6, 0, 0), false, false},
        {"ends inside", V(0, 0, 5), V(0, 0, 0.5f), true, true},
    };
    SMLSphereBound sphere(V(0, 0, 0), 1);
    SMLBoxBound box(V(0, 0, 0), V(1, 1, 1));
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sphere.IntersectsSegmentBetween(c.p0, c.p1, nullptr, nullptr), c.sphere);
        EXPECT_EQ(box.IntersectsSegmentBetween(c.p0, c.p1, nullptr, nullptr), c.box);
        EXPECT_EQ(box.IntersectsSegment(SMLSegment(c.p0, c.p1), nullptr, nullptr), c.box);
    }
    EXPECT_EQ(FailureOf([] { SMLSegment(V(1, 1, 1), V(1, 1, 1)); }), "length > FLT_EPSILON");
}

TEST_F(BoundTest, CopiesAndAssignments) {
    SMLSphereBound sphere(V(1, 2, 3), 4);
    SMLBoxBound box(V(5, 6, 7), V(1, 2, 3));
    std::unique_ptr<SMLBound> sphereCopy(sphere.Clone()), boxCopy(box.Duplicate());
    ASSERT_NE(dynamic_cast<SMLSphereBound*>(sphereCopy.get()), nullptr);
    EXPECT_FLOAT_EQ(static_cast<SMLSphereBound*>(sphereCopy.get())->radius, 4);
    ASSERT_NE(dynamic_cast<SMLBoxBound*>(boxCopy.get()), nullptr);
    ExpectVector(static_cast<SMLBoxBound*>(boxCopy.get())->halfExtent, 1, 2, 3);

    SMLSphereBound target;
    target.AssignSame(sphere);
    EXPECT_FLOAT_EQ(target.radius, 4);
    EXPECT_EQ(FailureOf([&] { target.AssignBox(box); }), "0");
    EXPECT_FLOAT_EQ(target.radius, 4);
    SMLBoxBound boxTarget;
    boxTarget.AssignBox(box);
    ExpectVector(boxTarget.center, 5, 6, 7);
    EXPECT_EQ(FailureOf([&] { boxTarget.AssignSphere(sphere); }), "0");
    ExpectVector(boxTarget.center, 5, 6, 7);

    SMLSphereBound fromBox;
    fromBox.Set(&box);
    EXPECT_FLOAT_EQ(fromBox.radius, std::sqrt(14.0f));
    fromBox.Set(nullptr);
    EXPECT_FLOAT_EQ(fromBox.radius, std::sqrt(14.0f));
}

TEST_F(BoundTest, CornersCoverTheBox) {
    SMLBoxBound box(V(1, 2, 3), V(1, 2, 3));
    ExpectVector(box.corners[5], 0, 0, 0); // the cache is only filled on request
    box.UpdateCorners();
    ExpectVector(box.minCorner, 0, 0, 0);
    ExpectVector(box.maxCorner, 2, 4, 6);
    const float expected[8][3] = {{0, 0, 0}, {0, 0, 6}, {0, 4, 6}, {2, 0, 6},
                                  {2, 0, 0}, {0, 4, 0}, {2, 4, 0}, {2, 4, 6}};
    for (int i = 0; i < 8; ++i) {
        ExpectVector(box.corners[i], expected[i][0], expected[i][1], expected[i][2]);
    }
}

} // namespace
