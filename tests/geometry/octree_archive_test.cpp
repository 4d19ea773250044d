#include "OwnedOctTree.h"
#include "geometry/OctTree.h"

#include "afx/CArchive.h"
#include "afx/CMemFile.h"
#include "afx/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using geometry_test::Tree;

std::vector<float> Soup(int count) {
    std::mt19937 random(31);
    std::uniform_real_distribution<float> where(0.0f, 50.0f), offset(-2.0f, 2.0f);
    std::vector<float> mesh;
    for (int t = 0; t < count; ++t) {
        const float c[3] = {where(random), where(random), where(random)};
        for (int v = 0; v < 3; ++v) {
            for (int i = 0; i < 3; ++i) {
                mesh.push_back(c[i] + offset(random));
            }
        }
    }
    return mesh;
}

std::vector<BYTE> Stored(OctTreeNode& root) {
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        root.Serialize(archive);
        archive.Close();
    }
    const std::uint64_t length = file.GetLength();
    std::vector<BYTE> bytes(length);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(length));
    return bytes;
}

Tree Loaded(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes);
    CArchive archive(&file, CArchive::load);
    Tree node(new OctTreeNode(0, OctTreeBox()));
    node->Serialize(archive);
    return node;
}

void ExpectSameShape(const OctTreeNode& a, const OctTreeNode& b) {
    ASSERT_EQ(a.Level(), b.Level());
    ASSERT_EQ(a.IsLeaf(), b.IsLeaf());
    ASSERT_EQ(a.TriangleCount(), b.TriangleCount());
    EXPECT_EQ(std::memcmp(&a.Box(), &b.Box(), sizeof(OctTreeBox)), 0);
    for (int i = 0; i < a.TriangleCount(); ++i) {
        OctTriangle ta, tb;
        ASSERT_TRUE(a.TriangleAt(i, ta));
        ASSERT_TRUE(b.TriangleAt(i, tb));
        EXPECT_EQ(std::memcmp(&ta, &tb, sizeof(OctTriangle)), 0);
    }
    for (int octant = 0; octant < 8; ++octant) {
        ASSERT_EQ(a.Child(octant) == nullptr, b.Child(octant) == nullptr);
        if (a.Child(octant) != nullptr) {
            ExpectSameShape(*a.Child(octant), *b.Child(octant));
        }
    }
}

} // namespace

TEST(OctTreeArchive, RoundTripKeepsTheTreeAndItsAnswers) {
    const std::vector<float> mesh = Soup(800);
    const Tree tree(OctTree::Build(mesh));
    const Tree copy = Loaded(Stored(*tree));
    ExpectSameShape(*tree, *copy);

    std::mt19937 random(4);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int hits = 0;
    for (int ray = 0; ray < 300; ++ray) {
        const IwVector3d p(25 + 40 * unit(random), 25 + 40 * unit(random), 25 + 40 * unit(random));
        const IwVector3d d =
            IwVector3d(25, 25, 25) - p + IwVector3d(unit(random), unit(random), unit(random)) * 20;
        IwVector3d p1, n1, p2, n2;
        const int r1 = OctTree::Intersect(tree.get(), p, d, p1, n1);
        ASSERT_EQ(OctTree::Intersect(copy.get(), p, d, p2, n2), r1) << ray;
        if (r1 == 1) {
            ++hits;
            EXPECT_EQ(p1, p2);
            EXPECT_EQ(n1, n2);
        }
    }
    EXPECT_GT(hits, 50);

    const Tree empty(OctTree::Build(std::vector<float>{}));
    const Tree emptyCopy = Loaded(Stored(*empty));
    ExpectSameShape(*empty, *emptyCopy);
}

TEST(OctTreeArchive, DamagedRecordsAreRefused) {
    std::vector<float> mesh = Soup(20);
    const Tree tree(OctTree::Build(mesh));
    const std::vector<BYTE> good = Stored(*tree);
    const Tree leafRoot(OctTree::Build(Soup(3))); // level 1: the root itself holds the triangles
    const std::vector<BYTE> leafGood = Stored(*leafRoot);
    const auto patched = [&](std::size_t at, std::uint32_t value, const std::vector<BYTE>& from) {
        std::vector<BYTE> bytes = from;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int cause;
    };
    const Case cases[] = {
        {"wrong check word", patched(0, 0x12345678, good), CArchiveException::badIndex},
        {"level out of range", patched(4, 40, good), CArchiveException::badIndex},
        {"triangles in a node above level 1", patched(12, 3, good), CArchiveException::badIndex},
        {"more triangles than bytes", patched(12, 6, leafGood), CArchiveException::badIndex},
        {"huge triangle count", patched(12, 0x7FFFFFFF, leafGood), CArchiveException::badIndex},
        {"child under a leaf", patched(leafGood.size() - 4, 1, leafGood), CArchiveException::badIndex},
        {"cut short", std::vector<BYTE>(good.begin(), good.end() - 10), CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        try {
            Loaded(c.bytes);
            ADD_FAILURE() << c.what;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.what;
        }
    }
}
