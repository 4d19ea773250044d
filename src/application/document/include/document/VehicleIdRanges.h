#pragma once
// The ids of vehicles stored in one database file, kept as ranges of consecutive ids so that a long run
// stays small. At most kMaxRanges ranges are kept: beyond them the lowest ranges are dropped and only
// counted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace document {

class VehicleIdRanges {
public:
    static constexpr size_t kMaxRanges = 64;

    struct Range {
        int32_t first;
        int32_t last;
    };

    void Add(int32_t id);
    // An id below those kept lowers the count of the dropped ones, unless it lies below them all.
    void Remove(int32_t id);
    void Clear();

    // Ids kept and dropped, together.
    int64_t Count() const { return kept_ + dropped_; }
    bool Empty() const { return Count() == 0; }
    const std::vector<Range>& Ranges() const { return ranges_; }
    int64_t Dropped() const { return dropped_; }
    // Every dropped id lies below this one (the lowest id kept).
    int32_t DroppedBelow() const { return droppedBelow_; }

    // The ids kept that present() does not find; present(first, last) lists the ids of that range that
    // are there. The dropped ids cannot be looked for: they are not in the result.
    VehicleIdRanges Without(const std::function<std::vector<int32_t>(int32_t, int32_t)>& present) const;

    // "ID 7", "IDs 1-5, 9, 12-40", with ", and 300 more stored before ID 1000" for ids dropped.
    std::string Text() const;

private:
    void Trim();                // drops the lowest ranges beyond kMaxRanges
    std::vector<Range> ranges_; // ascending, neither overlapping nor touching
    int64_t kept_ = 0;
    int64_t dropped_ = 0;
    int32_t droppedBelow_ = 0; // every dropped id lies below
    int32_t droppedFrom_ = 0;  // and none below this one (the lowest id dropped)
};

} // namespace document
