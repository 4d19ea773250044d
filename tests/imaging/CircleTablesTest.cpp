#include "ImagingTestSupport.h"

#include "imaging/ByteStream.h"
#include "imaging/CircleTables.h"

#include <gtest/gtest.h>

namespace imaging {
namespace {

using test::MakeMask;
using test::ReadAll;
using test::RecordingUi;
using test::SetPixel;
using test::TempDir;
using test::WriteAll;

std::vector<std::pair<int, int>> Pairs(const EdgeRing& ring, size_t n) {
    std::vector<std::pair<int, int>> out;
    for (size_t k = 0; k < n && k < ring.size(); ++k)
        out.emplace_back(ring.dx[k], ring.dy[k]);
    return out;
}

TEST(CircleTables, RingsHaveTheirCountsAndOrder) {
    CircleTables tables;
    tables.Build();
    ASSERT_TRUE(tables.Ready());
    const std::pair<int, size_t> counts[] = {{0, 1}, {1, 4}, {2, 8}, {3, 16}, {7, 36}, {199, 1124}};
    for (auto [r, n] : counts)
        EXPECT_EQ(tables.Ring(r).size(), n) << "radius " << r;
    EXPECT_EQ(Pairs(tables.Ring(0), 1), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(Pairs(tables.Ring(1), 4), (std::vector<std::pair<int, int>>{{1, 2}, {0, 1}, {2, 1}, {1, 0}}));
    EXPECT_EQ(Pairs(tables.Ring(2), 3), (std::vector<std::pair<int, int>>{{2, 4}, {1, 3}, {3, 3}}));
}

TEST(CircleTables, CacheFileHasTheLayoutAndLoadsBack) {
    TempDir dir;
    CircleTables built;
    built.Build();
    const auto file = dir.path() / kCircleFileName;
    ASSERT_TRUE(built.Save(file));
    const std::vector<uint8_t> bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 449512u);
    const uint8_t head[] = {200, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                            1,   0, 2, 0, 0, 0, 1, 0, 2, 0, 1, 0, 1, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
    CircleTables loaded;
    ASSERT_TRUE(loaded.Load(file));
    EXPECT_TRUE(loaded == built);
}

TEST(CircleTables, BadCacheFilesAreRebuiltAndRewritten) {
    CircleTables reference;
    reference.Build();
    TempDir good;
    ASSERT_TRUE(reference.Save(good.path() / kCircleFileName));
    const std::vector<uint8_t> valid = ReadAll(good.path() / kCircleFileName);

    struct Case {
        const char* name;
        size_t offset; // where a 32-bit value is patched, or the length kept when value is unset
        int64_t value;
    } cases[] = {
        {"radius count 199", 0, 199},
        {"cut short", 300000, -1},
        {"empty", 0, -1},
        {"ring count beyond the grid", 4, 2},
        {"huge ring count", 12, 0x7FFFFFFF},
        {"pair outside the grid", 16, 0x00070001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<uint8_t> bytes = valid;
        if (c.value < 0)
            bytes.resize(c.offset);
        else
            PutLe32(bytes.data() + c.offset, static_cast<uint32_t>(c.value));
        WriteAll(dir.path() / kCircleFileName, bytes);
        CircleTables probe;
        EXPECT_FALSE(probe.Load(dir.path() / kCircleFileName));
        CircleTables tables;
        LoadOrBuildCircleTables(dir.path(), &tables);
        EXPECT_TRUE(tables == reference);
        EXPECT_EQ(ReadAll(dir.path() / kCircleFileName), valid) << "the cache is written anew";
    }
}

TEST(CircleTables, MissingOrUnwritableFolderStillGivesTables) {
    RecordingUi ui;
    CircleTables reference;
    reference.Build();
    TempDir dir;
    CircleTables fresh;
    LoadOrBuildCircleTables(dir.path(), &fresh);
    EXPECT_TRUE(fresh == reference);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / kCircleFileName));

    // A "folder" that is a plain file: nothing can be created below it.
    const auto notAFolder = dir.path() / "plain";
    WriteAll(notAFolder, {1, 2, 3});
    CircleTables blocked;
    LoadOrBuildCircleTables(notAFolder, &blocked);
    EXPECT_TRUE(blocked == reference);
    EXPECT_TRUE(ui.Messages().empty());
}

class ClosestEdge : public testing::Test {
protected:
    void SetUp() override {
        SetCircleTableFolder({}); // tables in memory only: no cache file in the test's folder
        MakeMask(mask, 120, 90, 255);
    }
    DibPoint Find(int x, int y, int expectFound = 1) {
        DibPoint p{-7, -7};
        EXPECT_EQ(mask.FindClosestEdge(x, y, &p), expectFound);
        return p;
    }
    CDib mask;
};

TEST_F(ClosestEdge, StartPixelThatIsZeroIsTheFirstHit) {
    SetPixel(mask, 40, 30, 0);
    EXPECT_EQ(Find(40, 30), (DibPoint{40, 30}));
}

TEST_F(ClosestEdge, LineOfZerosGivesTheNearestMean) {
    for (int y = 0; y < 90; ++y)
        SetPixel(mask, 60, y, 0);
    // From the line itself: hits spread symmetrically along it.
    EXPECT_EQ(Find(60, 45), (DibPoint{60, 45}));
    // From the side: every hit lies on the line.
    EXPECT_EQ(Find(50, 45), (DibPoint{60, 45}));
    EXPECT_EQ(Find(75, 40), (DibPoint{60, 40}));
}

TEST_F(ClosestEdge, HitsFarFromTheFirstOneAreNotCounted) {
    SetPixel(mask, 50, 50, 0);
    SetPixel(mask, 75, 50, 0); // 25 columns from the first hit
    EXPECT_EQ(Find(40, 50), (DibPoint{50, 50}));
    SetPixel(mask, 60, 55, 0); // within 20 of the first hit: averaged in
    EXPECT_EQ(Find(40, 50), (DibPoint{55, 52}));
}

TEST_F(ClosestEdge, NoWrapAcrossTheRowEnds) {
    CDib narrow;
    MakeMask(narrow, 12, 12, 255); // stride 12: column -1 of row 6 is column 11 of row 5 in memory
    SetPixel(narrow, 11, 5, 0);
    SetPixel(narrow, 3, 6, 0);
    DibPoint p;
    EXPECT_EQ(narrow.FindClosestEdge(0, 6, &p), 1);
    EXPECT_EQ(p, (DibPoint{7, 5}));
}

TEST_F(ClosestEdge, NothingWithinReachGivesZero) {
    EXPECT_EQ(Find(60, 45, 0), (DibPoint{0, 0}));
    CDib big;
    MakeMask(big, 450, 450, 255);
    SetPixel(big, 0, 0, 0);
    DibPoint p{5, 5};
    EXPECT_EQ(big.FindClosestEdge(440, 440, &p), 0);
    EXPECT_EQ(p, (DibPoint{0, 0}));
    EXPECT_EQ(big.FindClosestEdge(120, 120, &p), 1) << "170 pixels from the corner";
    EXPECT_EQ(p, (DibPoint{0, 0}));
    CDib noPixels(10, 10, 8);
    EXPECT_EQ(noPixels.FindClosestEdge(1, 1, &p), 0);
    EXPECT_EQ(noPixels.FindClosestEdge(1, 1, nullptr), 0);
}

TEST(DiskRings, MarkOnlyWhereBothValuesMeet) {
    SetCircleTableFolder({});
    CDib mask;
    MakeMask(mask, 40, 40, 255);
    EXPECT_EQ(mask.TestDiskRings(20, 20), 0) << "all set";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            SetPixel(mask, x, y, 0);
    EXPECT_EQ(mask.TestDiskRings(8, 20), 0) << "too close to the border";
    EXPECT_EQ(mask.TestDiskRings(31, 20), 0) << "x beyond width - 10";
    EXPECT_EQ(mask.GetPixel(19, 20), 0);
    EXPECT_EQ(mask.TestDiskRings(20, 20), 1);
    EXPECT_EQ(mask.GetPixel(19, 20), 8);
    EXPECT_EQ(mask.GetPixel(13, 20), 8) << "ring 7";
    EXPECT_EQ(mask.GetPixel(12, 20), 0) << "outside the rings";
    EXPECT_EQ(mask.GetPixel(21, 20), 255);
}

struct CallbackLog {
    int redraws = 0;
    int polls = 0;
    int cancelAt = -1; // total calls after which the callback cancels
};

void Record(void* user, int redraw, int* cancel) {
    auto* log = static_cast<CallbackLog*>(user);
    (redraw ? log->redraws : log->polls) += 1;
    if (log->cancelAt >= 0 && log->redraws + log->polls >= log->cancelAt)
        *cancel = 1;
}

// 255 rectangle [10, 49] x [10, 49] on a 60 x 60 mask.
void SquareMask(CDib& mask) {
    MakeMask(mask, 60, 60, 0);
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 50; ++x)
            SetPixel(mask, x, y, 255);
}

TEST(RoundCorners, CutsTheCornersOfASquare) {
    RecordingUi ui;
    CDib mask;
    SquareMask(mask);
    CallbackLog log;
    EXPECT_EQ(mask.RoundCorners(5, Record, &log), 1);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint8_t v = mask.GetPixel(x, y);
            ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << " = " << int(v);
        }
    EXPECT_EQ(mask.GetPixel(30, 30), 255);
    for (auto [x, y] : {std::pair{10, 10}, {49, 10}, {10, 49}, {49, 49}, {11, 11}, {48, 48}})
        EXPECT_EQ(mask.GetPixel(x, y), 0) << x << "," << y;
    // The leading-half ring shortcut of the stamping sweep reaches the left column but not the right one.
    for (auto [x, y] : {std::pair{10, 30}, {30, 10}, {30, 49}, {12, 12}, {47, 47}})
        EXPECT_EQ(mask.GetPixel(x, y), 255) << x << "," << y;
    EXPECT_EQ(mask.GetPixel(9, 30), 0);
    EXPECT_GE(log.redraws, 4);
    EXPECT_GT(log.polls, 0);
    EXPECT_EQ(ui.Count("BeginProgress"), 1);
    EXPECT_EQ(ui.Count("EndProgress"), 1);
    EXPECT_EQ(ui.WaitDepth(), 0);
}

TEST(RoundCorners, RadiusZeroChangesNothingAndCancelStops) {
    CDib mask;
    SquareMask(mask);
    const std::vector<uint8_t> before(mask.Bits(), mask.Bits() + mask.ImageSize());
    CallbackLog log;
    EXPECT_EQ(mask.RoundCorners(0, Record, &log), 1);
    EXPECT_EQ(std::vector<uint8_t>(mask.Bits(), mask.Bits() + mask.ImageSize()), before);
    EXPECT_EQ(log.redraws + log.polls, 0);

    CallbackLog cancelling;
    cancelling.cancelAt = 1;
    EXPECT_EQ(mask.RoundCorners(5, Record, &cancelling), 1);
    EXPECT_EQ(cancelling.redraws, 1);
    EXPECT_EQ(mask.GetPixel(30, 30), 127) << "a stopped rounding keeps the intermediate marks";
}

} // namespace
} // namespace imaging
