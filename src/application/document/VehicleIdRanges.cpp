#include "document/VehicleIdRanges.h"

#include <algorithm>

namespace document {

void VehicleIdRanges::Add(int32_t id) {
    if (dropped_ > 0 && id < droppedBelow_) {
        ++dropped_; // below the ranges kept: counted with the dropped ones
        droppedFrom_ = std::min(droppedFrom_, id);
        return;
    }
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), id,
                                  [](int32_t v, const Range& r) { return v < r.first; });
    if (after != ranges_.begin() && std::prev(after)->last >= id)
        return; // kept already
    const bool joinsBefore = after != ranges_.begin() && int64_t{std::prev(after)->last} == int64_t{id} - 1;
    const bool joinsAfter = after != ranges_.end() && int64_t{after->first} == int64_t{id} + 1;
    ++kept_;
    if (joinsBefore && joinsAfter) {
        std::prev(after)->last = after->last;
        ranges_.erase(after);
    } else if (joinsBefore) {
        std::prev(after)->last = id;
    } else if (joinsAfter) {
        after->first = id;
    } else {
        ranges_.insert(after, Range{id, id});
    }
    Trim();
}

void VehicleIdRanges::Trim() {
    while (ranges_.size() > kMaxRanges) {
        const Range lowest = ranges_.front();
        const int64_t n = int64_t{lowest.last} - lowest.first + 1;
        kept_ -= n;
        droppedFrom_ = dropped_ > 0 ? std::min(droppedFrom_, lowest.first) : lowest.first;
        dropped_ += n;
        ranges_.erase(ranges_.begin());
        droppedBelow_ = ranges_.front().first; // the lowest id kept
    }
}

void VehicleIdRanges::Remove(int32_t id) {
    if (dropped_ > 0 && id < droppedBelow_) {
        // The dropped ids are no longer known one by one: one removed among them is taken for one of
        // them, one below them all for none.
        if (id >= droppedFrom_)
            --dropped_;
        return;
    }
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), id,
                                  [](int32_t v, const Range& r) { return v < r.first; });
    if (after == ranges_.begin() || std::prev(after)->last < id)
        return;
    auto r = std::prev(after);
    --kept_;
    if (r->first == id && r->last == id) {
        ranges_.erase(r);
    } else if (r->first == id) {
        r->first = id + 1;
    } else if (r->last == id) {
        r->last = id - 1;
    } else {
        const Range upper{id + 1, r->last};
        r->last = id - 1;
        ranges_.insert(std::next(r), upper);
        Trim();
    }
}

void VehicleIdRanges::Clear() {
    *this = VehicleIdRanges();
}

VehicleIdRanges
VehicleIdRanges::Without(const std::function<std::vector<int32_t>(int32_t, int32_t)>& present) const {
    VehicleIdRanges out;
    for (const Range& r : ranges_) {
        std::vector<int32_t> there = present(r.first, r.last);
        std::sort(there.begin(), there.end());
        int64_t next = r.first;
        for (int32_t id : there) {
            if (id < next || id > r.last)
                continue;
            if (id > next)
                out.ranges_.push_back({static_cast<int32_t>(next), id - 1});
            next = int64_t{id} + 1;
        }
        if (next <= r.last)
            out.ranges_.push_back({static_cast<int32_t>(next), r.last});
    }
    for (const Range& r : out.ranges_)
        out.kept_ += int64_t{r.last} - r.first + 1;
    return out;
}

std::string VehicleIdRanges::Text() const {
    std::string text;
    for (const Range& r : ranges_) {
        text += text.empty() ? "" : ", ";
        text += std::to_string(r.first);
        if (r.last != r.first)
            text += (int64_t{r.last} == int64_t{r.first} + 1 ? ", " : "-") + std::to_string(r.last);
    }
    if (!text.empty())
        text = (kept_ == 1 ? "ID " : "IDs ") + text;
    if (dropped_ > 0)
        text += (text.empty() ? "" : ", and ") + std::to_string(dropped_) + " more stored before ID " +
                std::to_string(droppedBelow_);
    return text;
}

} // namespace document
