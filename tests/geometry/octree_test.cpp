#include "OwnedOctTree.h"
#include "geometry/ArrayObj.h"
#include "geometry/OctTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using geometry_test::Tree;

Tree BuildTree(const std::vector<float>& mesh) {
    return Tree(OctTree::Build(mesh));
}

void AddTriangle(std::vector<float>& mesh, const IwVector3d& a, const IwVector3d& b, const IwVector3d& c) {
    for (const IwVector3d& v : {a, b, c}) {
        mesh.push_back(static_cast<float>(v.x));
        mesh.push_back(static_cast<float>(v.y));
        mesh.push_back(static_cast<float>(v.z));
    }
}

OctTriangle TriangleOf(const std::vector<float>& mesh, std::size_t index) {
    const float* f = mesh.data() + 9 * index;
    return {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
}

// Small triangles scattered through a cube of the given size, with every largeEvery-th spanning most of it
// (none for 0).
std::vector<float> RandomSoup(std::mt19937& random, int count, double size, int largeEvery = 50) {
    std::uniform_real_distribution<double> where(0.0, size);
    std::normal_distribution<double> offset(0.0, 1.0);
    std::vector<float> mesh;
    for (int i = 0; i < count; ++i) {
        const double spread = (largeEvery != 0 && i % largeEvery == 0) ? size * 0.6 : size * 0.02;
        const IwVector3d c(where(random), where(random), where(random));
        const auto vertex = [&] {
            return c + IwVector3d(offset(random), offset(random), offset(random)) * spread;
        };
        AddTriangle(mesh, vertex(), vertex(), vertex());
    }
    return mesh;
}

// A closed, bumpy, sphere-like surface of 2 * rings * segments triangles around centre.
std::vector<float> BumpySphere(int rings, int segments, const IwVector3d& centre, double radius) {
    const auto point = [&](int ring, int segment) {
        const double theta = M_PI * ring / rings;
        const double phi = 2 * M_PI * segment / segments;
        const double r = radius * (1.0 + 0.15 * std::sin(5 * theta) * std::cos(3 * phi));
        return centre +
               IwVector3d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)) *
                   r;
    };
    std::vector<float> mesh;
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            const IwVector3d a = point(ring, segment), b = point(ring + 1, segment);
            const IwVector3d c = point(ring + 1, segment + 1), d = point(ring, segment + 1);
            AddTriangle(mesh, a, b, c);
            AddTriangle(mesh, a, c, d);
        }
    }
    return mesh;
}

// A flat square grid in the plane z = height.
std::vector<float> FlatGrid(int cells, double size, double height) {
    std::vector<float> mesh;
    const double step = size / cells;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const IwVector3d a(i * step, j * step, height), b((i + 1) * step, j * step, height);
            const IwVector3d c((i + 1) * step, (j + 1) * step, height), d(i * step, (j + 1) * step, height);
            AddTriangle(mesh, a, b, c);
            AddTriangle(mesh, a, c, d);
        }
    }
    return mesh;
}

struct BruteHit {
    bool found = false;
    double distance = 0.0;
};

// The nearest hit in front of p over every triangle of the mesh.
BruteHit BruteForce(const std::vector<float>& mesh, const IwVector3d& p, const IwVector3d& d) {
    BruteHit best;
    for (std::size_t t = 0; t < mesh.size() / 9; ++t) {
        double distance = 0.0;
        IwVector3d normal;
        if (RayTriangleDistance(p, d, TriangleOf(mesh, t), distance, normal) == kRayTriangleHit &&
            (!best.found || distance < best.distance)) {
            best.found = true;
            best.distance = distance;
        }
    }
    return best;
}

// True when the unit normal belongs to a triangle hit at the given distance.
bool NormalOfATriangleAt(const std::vector<float>& mesh, const IwVector3d& p, const IwVector3d& d, double at,
                         const IwVector3d& unitNormal) {
    for (std::size_t t = 0; t < mesh.size() / 9; ++t) {
        double distance = 0.0;
        IwVector3d normal;
        if (RayTriangleDistance(p, d, TriangleOf(mesh, t), distance, normal) == kRayTriangleHit &&
            std::fabs(distance - at) <= 1e-9 * (1.0 + at) && normal.Unitize() == IW_SUCCESS &&
            (normal - unitNormal).Length() < 1e-9) {
            return true;
        }
    }
    return false;
}

// Casts rays at the octree and at every triangle one by one; both must agree on hit, point and normal.
// Half the rays aim at a point inside a random triangle (large ones included), half go anywhere.
// Returns the number of hits.
int CompareWithBruteForce(const std::vector<float>& mesh, int rays, std::uint32_t seed,
                          const std::string& what) {
    const Tree tree = BuildTree(mesh);
    const OctTreeBox& box = tree->Box();
    const double size = std::max({box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin});
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<std::size_t> pick(0, mesh.size() / 9 - 1);
    int hits = 0;
    for (int ray = 0; ray < rays; ++ray) {
        const IwVector3d p(box.xMin + (unit(random) * 1.6 - 0.3) * size,
                           box.yMin + (unit(random) * 1.6 - 0.3) * size,
                           box.zMin + (unit(random) * 1.6 - 0.3) * size);
        IwVector3d d;
        if (ray % 2 == 0) {
            const OctTriangle t = TriangleOf(mesh, pick(random));
            double s = unit(random), u = unit(random);
            if (s + u > 1.0) {
                s = 1.0 - s, u = 1.0 - u;
            }
            d = (t.v0 + (t.v1 - t.v0) * s + (t.v2 - t.v0) * u - p) * (0.5 + unit(random));
        } else {
            d = IwVector3d(unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5);
        }
        IwVector3d point(-1, -1, -1), normal(-1, -1, -1);
        const int result = OctTree::Intersect(tree.get(), p, d, point, normal);
        const BruteHit expected = BruteForce(mesh, p, d);
        EXPECT_EQ(result == 1, expected.found) << what << ", ray " << ray;
        if (!expected.found || result != 1) {
            EXPECT_EQ(result, 0) << what << ", ray " << ray;
            continue;
        }
        ++hits;
        const IwVector3d expectedPoint = p + d * expected.distance;
        EXPECT_LE((point - expectedPoint).Length(), 1e-9 * size) << what << ", ray " << ray;
        EXPECT_NEAR(normal.Length(), 1.0, 1e-12) << what << ", ray " << ray;
        EXPECT_TRUE(NormalOfATriangleAt(mesh, p, d, expected.distance, normal)) << what << ", ray " << ray;
    }
    return hits;
}

} // namespace

TEST(ArrayObj, GrowsByHalfAndChecksIndices) {
    ArrayObj array;
    EXPECT_EQ(array.GetCapacity(), 10);
    int values[60];
    std::vector<int> capacities;
    for (int i = 0; i < 60; ++i) {
        array.Add(&values[i]);
        if (capacities.empty() || capacities.back() != array.GetCapacity()) {
            capacities.push_back(array.GetCapacity());
        }
    }
    EXPECT_EQ(capacities, (std::vector<int>{10, 15, 22, 33, 49, 73}));
    ASSERT_EQ(array.GetSize(), 60);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(array.GetAt(i), &values[i]);
    }
    for (int bad : {-1, 60}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(array.GetAt(bad), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ArrayObj: range error\n");
    }
    ArrayObj small(1);
    small.Add(&values[0]);
    small.Add(&values[1]);
    EXPECT_EQ(small.GetAt(1), &values[1]);
}

TEST(OctTree, DepthComesFromTheFloatCount) {
    const std::pair<std::size_t, int> cases[] = {
        {0, 0},      {7, 0},       {8, 1},        {63, 1},        {64, 2},         {72, 2},
        {511, 2},    {512, 3},     {4095, 3},     {4096, 4},      {32768, 5},      {262143, 5},
        {262144, 6}, {2097152, 7}, {16777216, 8}, {134217728, 9}, {1073741823, 9}, {1073741824, 9},
    };
    for (const auto& [floats, depth] : cases) {
        EXPECT_EQ(OctTree::DepthForFloatCount(floats), depth) << floats;
    }
    std::vector<float> eight;
    for (int i = 0; i < 8; ++i) {
        AddTriangle(eight, {i * 1.0, 0, 0}, {i + 1.0, 0, 0}, {i * 1.0, 1, 0});
    }
    EXPECT_EQ(BuildTree(eight)->Level(), 2);
}

TEST(OctTree, EmptyMeshGivesAnEmptyLeafRoot) {
    const Tree tree = BuildTree({});
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Level(), 0);
    EXPECT_TRUE(tree->IsLeaf());
    EXPECT_EQ(tree->Box().xMin, 99999999.9);
    IwVector3d point(5, 5, 5), normal(5, 5, 5);
    EXPECT_EQ(OctTree::Intersect(tree.get(), {0, 0, 0}, {1, 1, 1}, point, normal), 0);
    EXPECT_EQ(point, IwVector3d(5, 5, 5));
    std::vector<OctTreeBox> boxes;
    OctTree::ForEachNode(
        tree.get(), [&](const OctTreeBox& box, int) { boxes.push_back(box); }, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].radiusSquared, -9999.0);

    EXPECT_EQ(OctTree::Intersect(nullptr, {0, 0, 0}, {1, 0, 0}, point, normal), 0);
    OctTree::Delete(nullptr);
}

TEST(OctTree, SingleTriangleRootIsTheLeaf) {
    std::vector<float> mesh;
    AddTriangle(mesh, {0, 0, 1}, {4, 0, 1}, {0, 4, 1});
    const Tree tree = BuildTree(mesh);
    EXPECT_EQ(tree->Level(), 1);
    EXPECT_TRUE(tree->IsLeaf());
    EXPECT_EQ(tree->TriangleCount(), 1);
    EXPECT_EQ(tree->Box().zMin, 1.0);
    EXPECT_EQ(tree->Box().xMax, 4.0);
    IwVector3d point, normal;
    // Unnormalised direction, pointing down at the triangle.
    ASSERT_EQ(OctTree::Intersect(tree.get(), {1, 1, 5}, {0, 0, -0.25}, point, normal), 1);
    EXPECT_EQ(point, IwVector3d(1, 1, 1));
    EXPECT_EQ(normal, IwVector3d(0, 0, 1));
    int calls = 0;
    OctTree::ForEachNode(
        tree.get(), [&](const OctTreeBox&, int user) { calls += user; }, 3);
    EXPECT_EQ(calls, 3);
}

TEST(OctTree, InteriorOfALargeTriangleIsFoundInEveryOctant) {
    // One triangle spans the whole box; small triangles in the corners make the tree deep. Most leaves
    // the large triangle crosses are touched by its interior only, never by an edge.
    std::vector<float> mesh;
    AddTriangle(mesh, {-50, -50, 50}, {150, -50, 50}, {-50, 150, 50});
    std::mt19937 random(3);
    std::uniform_real_distribution<double> corner(0.0, 2.0);
    for (int i = 0; i < 600; ++i) {
        const double base = (i % 2 == 0) ? 0.0 : 98.0;
        const IwVector3d c(base + corner(random), base + corner(random), base + corner(random));
        AddTriangle(mesh, c, c + IwVector3d(0.5, 0, 0), c + IwVector3d(0, 0.5, 0));
    }
    const Tree tree = BuildTree(mesh);
    ASSERT_EQ(tree->Level(), 4);
    for (double x = 1.0; x < 100.0; x += 7.0) {
        for (double y = 1.0; y < 100.0 - x; y += 7.0) {
            IwVector3d point, normal;
            ASSERT_EQ(OctTree::Intersect(tree.get(), {x, y, 90}, {0.01, -0.02, -1}, point, normal), 1)
                << x << " " << y;
            EXPECT_NEAR(point.z, 50.0, 1e-9);
            EXPECT_NEAR(point.x, x + 0.4, 1e-9);
            EXPECT_EQ(normal, IwVector3d(0, 0, 1));
        }
    }
}

TEST(OctTree, NearestHitInFrontOfTheStart) {
    // Two squares, z = 0 (normal +z) and z = 10 (normal -z), and filler to make the tree deep.
    std::vector<float> mesh;
    AddTriangle(mesh, {0, 0, 0}, {10, 0, 0}, {10, 10, 0});
    AddTriangle(mesh, {0, 0, 0}, {10, 10, 0}, {0, 10, 0});
    AddTriangle(mesh, {0, 0, 10}, {10, 10, 10}, {10, 0, 10});
    AddTriangle(mesh, {0, 0, 10}, {0, 10, 10}, {10, 10, 10});
    for (int i = 0; i < 100; ++i) {
        AddTriangle(mesh, {-5.0 - i * 0.01, -5, -5}, {-5.0 - i * 0.01, -4.5, -5},
                    {-5.0 - i * 0.01, -5, -4.5});
    }
    const Tree tree = BuildTree(mesh);
    ASSERT_GE(tree->Level(), 3);
    struct Case {
        const char* name;
        IwVector3d start, direction;
        int result;
        double z, normalZ;
    };
    const Case cases[] = {
        {"between, looking up", {3, 4, 5}, {0, 0, 1}, 1, 10, -1},
        {"between, looking down", {3, 4, 5}, {0, 0, -2}, 1, 0, 1},
        {"below both, looking up: the nearer one", {3, 4, -20}, {0.01, 0, 1}, 1, 0, 1},
        {"above both, looking down: the nearer one", {3, 4, 30}, {0, 0.01, -1}, 1, 10, -1},
        {"above both, looking up: both behind", {3, 4, 30}, {0, 0, 1}, 0, 0, 0},
        {"start on the surface", {3, 4, 0}, {0, 0, 1}, 1, 0, 1},
        {"beside the squares", {12, 4, -20}, {0, 0, 1}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        IwVector3d point, normal;
        ASSERT_EQ(OctTree::Intersect(tree.get(), c.start, c.direction, point, normal), c.result) << c.name;
        if (c.result == 1) {
            EXPECT_NEAR(point.z, c.z, 1e-12) << c.name;
            EXPECT_NEAR(normal.z, c.normalZ, 1e-12) << c.name;
        }
    }
}

TEST(OctTree, TrianglesInsertedAfterTheBuildAreFound) {
    std::mt19937 random(9);
    std::vector<float> mesh = RandomSoup(random, 400, 10.0);
    const Tree tree = BuildTree(mesh);
    // A square at z = 5 across the middle of the box, inserted into the finished tree.
    const OctTriangle added[2] = {{{2, 2, 5}, {8, 2, 5}, {8, 8, 5}}, {{2, 2, 5}, {8, 8, 5}, {2, 8, 5}}};
    for (const OctTriangle& t : added) {
        tree->Insert(t);
        AddTriangle(mesh, t.v0, t.v1, t.v2);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (double x = 2.5; x < 8.0; x += 0.5) {
            const IwVector3d p(x, 10.0 - x, -5.0), d(0.001, 0.002, 1.0);
            IwVector3d point, normal;
            const BruteHit expected = BruteForce(mesh, p, d);
            ASSERT_TRUE(expected.found);
            ASSERT_EQ(OctTree::Intersect(tree.get(), p, d, point, normal), 1) << x;
            EXPECT_NEAR(point.z, p.z + expected.distance * d.z, 1e-9) << x;
        }
        tree->GroupLeafTriangles(); // the second pass queries the regrouped leaves
    }
}

TEST(OctTree, TrianglesWithDoublePrecisionVerticesAreHitAtTheirExactPlace) {
    std::mt19937 random(9);
    std::vector<float> mesh = RandomSoup(random, 400, 10.0);
    const Tree tree = BuildTree(mesh);
    // Vertices that single precision cannot hold: a square at z = 5.1, tilted by 1e-9 in x.
    const double z0 = 5.1, tilt = 1e-9;
    const OctTriangle added[2] = {
        {{2.1, 2.1, z0 + 2.1 * tilt}, {7.9, 2.1, z0 + 7.9 * tilt}, {7.9, 7.9, z0 + 7.9 * tilt}},
        {{2.1, 2.1, z0 + 2.1 * tilt}, {7.9, 7.9, z0 + 7.9 * tilt}, {2.1, 7.9, z0 + 2.1 * tilt}}};
    for (const OctTriangle& t : added) {
        tree->Insert(t);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (double x = 2.5; x < 8.0; x += 0.5) {
            const IwVector3d p(x, 10.0 - x, -5.0), d(0.001, 0.002, 1.0);
            IwVector3d point, normal;
            ASSERT_EQ(OctTree::Intersect(tree.get(), p, d, point, normal), 1) << x;
            bool found = false;
            double nearest = std::numeric_limits<double>::infinity();
            for (const OctTriangle& t : added) {
                double distance = 0.0;
                IwVector3d unused;
                if (RayTriangleDistance(p, d, t, distance, unused) == kRayTriangleHit && distance < nearest) {
                    found = true;
                    nearest = distance;
                }
            }
            ASSERT_TRUE(found) << x;
            const BruteHit soup = BruteForce(mesh, p, d);
            if (soup.found && soup.distance < nearest) {
                continue; // a soup triangle lies in front of the square
            }
            EXPECT_EQ(point, p + d * nearest) << x;
        }
        tree->GroupLeafTriangles(); // the second pass queries the regrouped leaves
    }
}

TEST(OctTree, DamagedTrianglesAreNeverHitAndNotSpreadThroughTheTree) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 random(21);
    std::vector<float> mesh = RandomSoup(random, 600, 10.0);
    const std::size_t good = mesh.size() / 9;
    AddTriangle(mesh, {nan, 1, 1}, {2, 2, 2}, {3, 1, 1});
    AddTriangle(mesh, {1, 1, 1}, {inf, 2, 2}, {3, 1, -inf});
    const Tree tree = BuildTree(mesh);
    std::size_t stored = 0;
    const std::function<void(const OctTreeNode*)> count = [&](const OctTreeNode* node) {
        stored += node->TriangleCount();
        for (int i = 0; i < 8; ++i) {
            if (node->Child(i)) {
                count(node->Child(i));
            }
        }
    };
    count(tree.get());
    const std::vector<float> goodMesh(mesh.begin(), mesh.begin() + static_cast<std::ptrdiff_t>(good * 9));
    const Tree goodTree = BuildTree(goodMesh);
    std::size_t storedGood = 0;
    const std::function<void(const OctTreeNode*)> countGood = [&](const OctTreeNode* node) {
        storedGood += node->TriangleCount();
        for (int i = 0; i < 8; ++i) {
            if (node->Child(i)) {
                countGood(node->Child(i));
            }
        }
    };
    countGood(goodTree.get());
    EXPECT_EQ(stored, storedGood);

    IwVector3d point, normal;
    EXPECT_EQ(IntersectRayTriangle({{1.5, 1.5, -5}, {1.5, 1.5, 5}}, TriangleOf(mesh, good), point, normal),
              -1);
    EXPECT_EQ(
        IntersectRayTriangle({{1.5, 1.5, -5}, {1.5, 1.5, 5}}, TriangleOf(mesh, good + 1), point, normal), -1);
    // Every ray, also those through the damaged triangles' finite vertices and along their edges, gets
    // what the tree without them gives: the other triangles are all found and nothing else is.
    std::uniform_real_distribution<double> unit(0.0, 10.0);
    const auto sameAsWithoutThem = [&](const IwVector3d& p, const IwVector3d& d) {
        IwVector3d point1(-1, -1, -1), normal1(-1, -1, -1), point2(-1, -1, -1), normal2(-1, -1, -1);
        const int result = OctTree::Intersect(tree.get(), p, d, point1, normal1);
        EXPECT_EQ(result, OctTree::Intersect(goodTree.get(), p, d, point2, normal2));
        EXPECT_EQ(point1, point2);
        EXPECT_EQ(normal1, normal2);
        return result == 1;
    };
    int hits = 0;
    for (const IwVector3d& target : {IwVector3d(2, 2, 2), IwVector3d(3, 1, 1), IwVector3d(1, 1, 1),
                                     IwVector3d(2.5, 1.5, 1.5), IwVector3d(2, 1.5, 1.5)}) {
        for (int i = 0; i < 50; ++i) {
            const IwVector3d p(unit(random), unit(random), unit(random));
            hits += sameAsWithoutThem(p, target - p);
        }
    }
    for (int i = 0; i < 500; ++i) {
        const IwVector3d p(unit(random), unit(random), unit(random));
        hits += sameAsWithoutThem(p, IwVector3d(unit(random), unit(random), unit(random)) - p);
    }
    EXPECT_GT(hits, 300);

    // A mesh of a few triangles is one leaf, which keeps a damaged triangle in its list but never hits it.
    std::vector<float> few;
    AddTriangle(few, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    AddTriangle(few, {0, 0, 0}, {nan, 0, 0}, {0, 1, 0});
    AddTriangle(few, {0, 0, 1}, {1, 0, 1}, {0, inf, 1});
    AddTriangle(few, {0, 0, 2}, {1, 0, 2}, {0, 1, 2});
    const Tree leaf = BuildTree(few);
    ASSERT_TRUE(leaf->IsLeaf());
    EXPECT_EQ(leaf->TriangleCount(), 4);
    for (const double z : {-1.0, 0.5}) { // the second passes the plane of the infinite one
        ASSERT_EQ(OctTree::Intersect(leaf.get(), {0.25, 0.25, z}, {0, 0, 1}, point, normal), 1) << z;
        EXPECT_EQ(point, IwVector3d(0.25, 0.25, z < 0 ? 0.0 : 2.0)) << z;
        EXPECT_EQ(normal, IwVector3d(0, 0, 1)) << z;
    }
    EXPECT_EQ(OctTree::Intersect(leaf.get(), {0.25, 0.25, 2.5}, {0, 0, 1}, point, normal), 0);
}

TEST(OctTree, ALeafListsEveryTriangleItHoldsOnce) {
    // Counts around multiples of a pack of four, and one leaf of many packs.
    for (const int inLeaf : {7, 8, 9, 16, 17, 201}) {
        std::vector<float> mesh;
        for (int i = 0; i < inLeaf; ++i) {
            const double x = 0.001 * i;
            AddTriangle(mesh, {x, 0, 0}, {x + 0.5, 0, 0}, {x, 0.5, 0.25});
        }
        AddTriangle(mesh, {99, 99, 99}, {100, 99, 99}, {99, 100, 100}); // far away, another leaf
        const Tree tree = BuildTree(mesh);
        const OctTreeNode* leaf = tree.get();
        while (leaf != nullptr && !leaf->IsLeaf()) {
            leaf = leaf->Child(6);
        }
        ASSERT_NE(leaf, nullptr) << inLeaf;
        ASSERT_EQ(leaf->Level(), 1) << inLeaf;
        ASSERT_EQ(leaf->TriangleCount(), inLeaf);
        std::vector<OctTriangle> listed(static_cast<std::size_t>(inLeaf));
        for (int i = 0; i < inLeaf; ++i) {
            ASSERT_TRUE(leaf->TriangleAt(i, listed[static_cast<std::size_t>(i)])) << i;
        }
        std::sort(listed.begin(), listed.end(),
                  [](const OctTriangle& a, const OctTriangle& b) { return a.v0.x < b.v0.x; });
        for (int i = 0; i < inLeaf; ++i) {
            const OctTriangle expected = TriangleOf(mesh, static_cast<std::size_t>(i));
            const OctTriangle& got = listed[static_cast<std::size_t>(i)];
            EXPECT_TRUE(got.v0 == expected.v0 && got.v1 == expected.v1 && got.v2 == expected.v2)
                << inLeaf << " " << i;
        }
        OctTriangle unused;
        EXPECT_FALSE(leaf->TriangleAt(inLeaf, unused));
        EXPECT_FALSE(leaf->TriangleAt(-1, unused));
    }
}

TEST(OctTree, ForEachNodeVisitsEveryLeafBoxOnce) {
    std::mt19937 random(5);
    const std::vector<float> mesh = RandomSoup(random, 500, 100.0);
    const Tree tree = BuildTree(mesh);
    ASSERT_EQ(tree->Level(), 4);
    const double leafSize = (tree->Box().xMax - tree->Box().xMin) / 8.0;
    int leaves = 0;
    std::size_t stored = 0;
    const std::function<void(const OctTreeNode*)> countLeaves = [&](const OctTreeNode* node) {
        if (node->IsLeaf()) {
            ++leaves;
            stored += node->TriangleCount();
        }
        for (int i = 0; i < 8; ++i) {
            if (node->Child(i)) {
                countLeaves(node->Child(i));
            }
        }
    };
    countLeaves(tree.get());
    int calls = 0;
    OctTree::ForEachNode(
        tree.get(),
        [&](const OctTreeBox& box, int user) {
            ++calls;
            EXPECT_EQ(user, 42);
            EXPECT_NEAR(box.xMax - box.xMin, leafSize, 1e-9);
        },
        42);
    EXPECT_EQ(calls, leaves);
    EXPECT_GE(stored, mesh.size() / 9); // each triangle in at least one leaf
}

// Build takes a triangle straight to the deepest node that holds it well inside: the tree must be the one
// that inserting the triangles one by one, octant test by octant test, makes. Meshes that fill the box, a
// flat one, and triangles a hair's breadth to either side of the mid-planes of every level.
TEST(OctTree, BuildMakesTheTreeThatInsertingTriangleByTriangleMakes) {
    std::mt19937 random(23);
    struct Case {
        std::string name;
        std::vector<float> mesh;
    };
    std::vector<float> hugging;
    // Box [0, 64] on every axis, depth 4: mid-planes at multiples of 8.
    for (int plane = 2; plane < 64; plane += 2) {
        for (const double off : {0.0, 1e-6, -1e-6, 1e-5, -1e-5, 1e-4, -1e-4, 0.05, -0.05}) {
            const double x = plane + off;
            AddTriangle(hugging, {x, 3, 5}, {x, 4, 5}, {x, 3, 6});
            AddTriangle(hugging, {1, x, 61}, {2, x, 61}, {1, x, 62});
            AddTriangle(hugging, {x - 0.5, 40, x}, {x, 41, x}, {x + 0.25, 40, x + 0.1});
        }
    }
    AddTriangle(hugging, {0, 0, 0}, {64, 0, 0}, {0, 64, 64});
    const Case cases[] = {
        {"random soup with large triangles", RandomSoup(random, 3000, 100.0)},
        // Tens of thousands of leaves, reached in no order.
        {"small triangles scattered over a deep tree", RandomSoup(random, 30000, 100.0, 0)},
        {"bumpy sphere", BumpySphere(40, 60, {10, -20, 5}, 30.0)},
        {"flat grid", FlatGrid(30, 50.0, 2.0)},
        {"far from the origin", BumpySphere(30, 40, {1e6, -2e6, 3e5}, 50.0)},
        {"random soup in small units", RandomSoup(random, 2000, 0.01)},
        {"triangles hugging the mid-planes", hugging},
    };
    for (const Case& c : cases) {
        const Tree built = BuildTree(c.mesh);
        ASSERT_GE(built->Level(), 4) << c.name;
        OctTreeNode inserted(built->Level(), built->Box());
        for (std::size_t t = 0; t < c.mesh.size() / 9; ++t) {
            inserted.Insert(TriangleOf(c.mesh, t));
        }
        // Grouped, each leaf orders its triangles as a build does.
        inserted.GroupLeafTriangles();
        int leaves = 0;
        const std::function<void(const OctTreeNode&, const OctTreeNode&)> same = [&](const OctTreeNode& a,
                                                                                     const OctTreeNode& b) {
            ASSERT_EQ(a.Level(), b.Level()) << c.name;
            ASSERT_EQ(a.IsLeaf(), b.IsLeaf()) << c.name;
            ASSERT_EQ(std::memcmp(&a.Box(), &b.Box(), sizeof(OctTreeBox)), 0) << c.name;
            const auto listed = [](const OctTreeNode& node) {
                std::vector<std::vector<double>> triangles;
                for (int i = 0; i < node.TriangleCount(); ++i) {
                    OctTriangle t;
                    EXPECT_TRUE(node.TriangleAt(i, t));
                    triangles.push_back(
                        {t.v0.x, t.v0.y, t.v0.z, t.v1.x, t.v1.y, t.v1.z, t.v2.x, t.v2.y, t.v2.z});
                }
                return triangles;
            };
            ASSERT_EQ(listed(a), listed(b)) << c.name << ", leaf at level " << a.Level();
            leaves += a.IsLeaf() ? 1 : 0;
            for (int octant = 0; octant < 8; ++octant) {
                ASSERT_EQ(a.Child(octant) != nullptr, b.Child(octant) != nullptr)
                    << c.name << ", octant " << octant;
                if (a.Child(octant) != nullptr) {
                    same(*a.Child(octant), *b.Child(octant));
                }
            }
        };
        same(*built, inserted);
        EXPECT_GT(leaves, 8) << c.name;
    }
}

TEST(OctTree, AgreesWithBruteForceOnRandomMeshesAndRays) {
    std::mt19937 random(17);
    struct Case {
        std::string name;
        std::vector<float> mesh;
    };
    const Case cases[] = {
        {"random soup with large triangles", RandomSoup(random, 3000, 100.0)},
        // Tens of thousands of leaves, reached in no order.
        {"small triangles scattered over a deep tree", RandomSoup(random, 30000, 100.0, 0)},
        {"bumpy sphere", BumpySphere(40, 60, {10, -20, 5}, 30.0)},
        {"flat grid", FlatGrid(30, 50.0, 2.0)},
        {"two nested spheres",
         [] {
             std::vector<float> mesh = BumpySphere(20, 30, {0, 0, 0}, 10.0);
             const std::vector<float> inner = BumpySphere(20, 30, {1, 0, 0}, 4.0);
             mesh.insert(mesh.end(), inner.begin(), inner.end());
             return mesh;
         }()},
        // Small units: the same kind of mesh a ten-thousandth of the size.
        {"random soup in small units", RandomSoup(random, 2000, 0.01)},
    };
    std::uint32_t seed = 100;
    for (const Case& c : cases) {
        const int hits = CompareWithBruteForce(c.mesh, 1500, seed++, c.name);
        EXPECT_GT(hits, 300) << c.name;
    }
}

// Rays aimed exactly at vertices, at points of edges (some a few units in the last place to either side)
// and inside triangles, half of them grazing the triangle's plane, on meshes from the tiny to the huge
// and far from the origin, with slivers among the triangles: the leaves' single-precision prefilter must
// never lose a hit, so the octree gives exactly the nearest hit that testing every triangle gives.
TEST(OctTree, RaysAtEdgesVerticesAndGrazingAnglesGiveExactlyTheNearestHit) {
    struct Case {
        std::string name;
        double scale;
        IwVector3d offset;
    };
    const Case cases[] = {
        {"unit size", 1.0, {0, 0, 0}},
        {"car size in millimetres, off centre", 2000.0, {1500, -300, 700}},
        {"tiny", 1e-9, {0, 0, 0}},
        {"too tiny for the prefilter", 1e-17, {0, 0, 0}},
        {"huge", 1e12, {0, 0, 0}},
        {"too huge for the prefilter", 1e16, {0, 0, 0}},
        {"small and far from the origin", 1.0, {3e4, -2e4, 1e4}},
    };
    std::uint32_t seed = 300;
    for (const Case& c : cases) {
        std::vector<float> mesh = BumpySphere(10, 14, {0, 0, 0}, 1.0);
        // Slivers of decreasing angle, one of them thinner than the exact test's own accuracy.
        for (const double thin : {1e-2, 1e-4, 1e-6}) {
            AddTriangle(mesh, {-0.5, -0.2, 0.1}, {0.6, 0.3, 0.1}, {0.05, 0.05 + thin, 0.1 + thin});
        }
        for (float& f : mesh) {
            f = static_cast<float>(f * c.scale);
        }
        for (std::size_t i = 0; i < mesh.size(); ++i) {
            mesh[i] = static_cast<float>(mesh[i] + c.offset[static_cast<int>(i % 3)]);
        }
        const Tree tree = BuildTree(mesh);
        std::mt19937 random(seed++);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<std::size_t> pick(0, mesh.size() / 9 - 1);
        int hits = 0;
        for (int ray = 0; ray < 1200; ++ray) {
            const OctTriangle t = TriangleOf(mesh, pick(random));
            const IwVector3d* v[3] = {&t.v0, &t.v1, &t.v2};
            const int k = ray % 3;
            const IwVector3d& a = *v[k];
            const IwVector3d& b = *v[(k + 1) % 3];
            IwVector3d target;
            switch (ray / 2 % 4) {
            case 0: // a vertex
                target = a;
                break;
            case 1: // a point of an edge
                target = a + (b - a) * unit(random);
                break;
            case 2: { // just beside an edge
                target = a + (b - a) * unit(random);
                const int ulps = static_cast<int>(unit(random) * 8) - 4;
                for (int axis = 0; axis < 3; ++axis) {
                    for (int n = 0; n < std::abs(ulps); ++n) {
                        target[axis] = std::nextafter(target[axis], ulps > 0 ? HUGE_VAL : -HUGE_VAL);
                    }
                }
                break;
            }
            default: { // inside
                double s = unit(random), u = unit(random);
                if (s + u > 1.0) {
                    s = 1.0 - s, u = 1.0 - u;
                }
                target = t.v0 + (t.v1 - t.v0) * s + (t.v2 - t.v0) * u;
            }
            }
            const double size = 3.0 * c.scale;
            IwVector3d p;
            if (ray % 2 == 0) { // from anywhere around the mesh
                p = c.offset + IwVector3d(unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5) * size;
            } else { // along the triangle's plane, at an angle between 1e-2 and 1e-7 radians
                IwVector3d normal = (t.v1 - t.v0).Cross(t.v2 - t.v0);
                IwVector3d along = b - a;
                if (normal.Unitize() != IW_SUCCESS || along.Unitize() != IW_SUCCESS) {
                    continue;
                }
                const double angle = std::pow(10.0, -2.0 - 5.0 * unit(random));
                p = target + (along + normal * angle) * size;
            }
            const IwVector3d d = (target - p) * (0.25 + unit(random));
            IwVector3d point, normal;
            const int result = OctTree::Intersect(tree.get(), p, d, point, normal);
            const BruteHit expected = BruteForce(mesh, p, d);
            ASSERT_EQ(result == 1, expected.found) << c.name << ", ray " << ray;
            if (!expected.found) {
                continue;
            }
            ++hits;
            EXPECT_EQ(point, p + d * expected.distance) << c.name << ", ray " << ray;
            EXPECT_TRUE(NormalOfATriangleAt(mesh, p, d, expected.distance, normal))
                << c.name << ", ray " << ray;
        }
        EXPECT_GT(hits, 600) << c.name;
    }
}
