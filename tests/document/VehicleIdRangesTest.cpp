// The ids of the vehicles stored since the start, kept as ranges: what they name, what is dropped
// beyond the bound, and what remains once the ids a file holds are taken away.
#include "document/VehicleIdRanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using document::VehicleIdRanges;

TEST(VehicleIdRanges, NamesAddedAndRemovedIdsAsRanges) {
    struct Case {
        const char* name;
        std::vector<int> added;
        std::vector<int> removed;
        std::string text;
        int64_t count;
    };
    const Case cases[] = {
        {"nothing", {}, {}, "", 0},
        {"one", {7}, {}, "ID 7", 1},
        {"two in a row", {1, 2}, {}, "IDs 1, 2", 2},
        {"a run, out of order and twice", {3, 1, 2, 5, 4, 4}, {}, "IDs 1-5", 5},
        {"a gap closed last", {1, 2, 4, 5, 3}, {}, "IDs 1-5", 5},
        {"runs and single ids", {1, 2, 3, 9, 12, 13, 14, 15}, {}, "IDs 1-3, 9, 12-15", 8},
        {"removed from the middle, the ends and alone", {1, 2, 3, 4, 5, 9}, {3, 1, 9, 8}, "IDs 2, 4, 5", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleIdRanges ids;
        for (int id : c.added)
            ids.Add(id);
        for (int id : c.removed)
            ids.Remove(id);
        EXPECT_EQ(ids.Text(), c.text);
        EXPECT_EQ(ids.Count(), c.count);
    }
}

// A run that stores every other id (two programs on one database) for months stays bounded: the lowest
// ranges are dropped and counted, and the text says so.
TEST(VehicleIdRanges, StaysBoundedAndCountsWhatItDrops) {
    VehicleIdRanges ids;
    const int stored = 100000;
    for (int n = 0; n < stored; ++n)
        ids.Add(1 + 2 * n);
    EXPECT_EQ(ids.Count(), stored);
    EXPECT_EQ(ids.Ranges().size(), VehicleIdRanges::kMaxRanges);
    EXPECT_EQ(ids.Dropped(), stored - static_cast<int64_t>(VehicleIdRanges::kMaxRanges));
    const std::string text = ids.Text();
    EXPECT_LT(text.size(), 1200u);
    const int lowestKept = 1 + 2 * (stored - static_cast<int>(VehicleIdRanges::kMaxRanges));
    EXPECT_EQ(text.rfind("IDs " + std::to_string(lowestKept) + ", ", 0), 0u) << text;
    EXPECT_NE(text.find(", and " + std::to_string(ids.Dropped()) + " more stored before ID " +
                        std::to_string(lowestKept)),
              std::string::npos)
        << text;
    // An id below those kept is counted with the dropped ones.
    ids.Add(2);
    EXPECT_EQ(ids.Count(), stored + 1);
    EXPECT_EQ(ids.Ranges().size(), VehicleIdRanges::kMaxRanges);
    EXPECT_EQ(ids.DroppedBelow(), lowestKept);

    // Nothing tells which ids were dropped: a file is searched for those kept only, and the dropped
    // ones are never among the missing.
    std::vector<std::pair<int32_t, int32_t>> asked;
    const VehicleIdRanges missing = ids.Without([&](int32_t first, int32_t last) {
        asked.emplace_back(first, last);
        return last == 2 * stored - 1 ? std::vector<int32_t>{} : std::vector<int32_t>{first};
    });
    EXPECT_EQ(asked.size(), VehicleIdRanges::kMaxRanges);
    EXPECT_EQ(asked.front().first, lowestKept);
    EXPECT_EQ(missing.Text(), "ID " + std::to_string(2 * stored - 1));
    EXPECT_EQ(missing.Count(), 1);
    EXPECT_EQ(missing.Dropped(), 0);
}

// A deletion among the dropped ids lowers their count, as a deletion among those kept does theirs; one
// below every id this program stored (a vehicle of an earlier run) changes nothing.
TEST(VehicleIdRanges, RemovingADroppedIdLowersTheirCount) {
    VehicleIdRanges ids;
    const int stored = static_cast<int>(VehicleIdRanges::kMaxRanges) + 15;
    for (int n = 0; n < stored; ++n)
        ids.Add(101 + 2 * n);
    const int lowestKept = 101 + 2 * 15;
    ASSERT_EQ(ids.Dropped(), 15);
    ASSERT_EQ(ids.DroppedBelow(), lowestKept);

    ids.Remove(105);
    EXPECT_EQ(ids.Dropped(), 14);
    EXPECT_EQ(ids.Count(), stored - 1);
    EXPECT_NE(ids.Text().find(", and 14 more stored before ID " + std::to_string(lowestKept)),
              std::string::npos)
        << ids.Text();
    ids.Remove(99);
    EXPECT_EQ(ids.Dropped(), 14);
    ids.Remove(lowestKept);
    EXPECT_EQ(ids.Dropped(), 14);
    EXPECT_EQ(ids.Count(), stored - 2);
    // Below the lowest kept, as dropped, and removed again.
    ids.Add(1);
    EXPECT_EQ(ids.Dropped(), 15);
    ids.Remove(1);
    EXPECT_EQ(ids.Dropped(), 14);
    EXPECT_EQ(ids.Count(), stored - 2);
}

TEST(VehicleIdRanges, WithoutTheIdsAFileHolds) {
    VehicleIdRanges ids;
    for (int id : {1, 2, 3, 4, 5, 6, 10, 20, 21})
        ids.Add(id);
    std::vector<std::pair<int32_t, int32_t>> asked;
    // The file holds 1, 2, 4 and 21 (and 30, which this program did not store).
    const VehicleIdRanges missing = ids.Without([&](int32_t first, int32_t last) {
        asked.emplace_back(first, last);
        std::vector<int32_t> there;
        for (int32_t id : {21, 4, 1, 2, 30})
            if (id >= first && id <= last)
                there.push_back(id);
        return there;
    });
    EXPECT_EQ(missing.Text(), "IDs 3, 5, 6, 10, 20");
    EXPECT_EQ(missing.Count(), 5);
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{1, 6}, {10, 10}, {20, 21}}));
    EXPECT_TRUE(ids.Without([](int32_t first, int32_t last) {
                       std::vector<int32_t> all;
                       for (int32_t id = first; id <= last; ++id)
                           all.push_back(id);
                       return all;
                   })
                    .Empty());
}

} // namespace
