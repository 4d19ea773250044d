#pragma once
// Digital disks and their edge rings for radii 0..199, shared by the closest-edge search, the
// disk-ring test and corner rounding.
//
// Disk of radius r: grid cells (p, q), p and q in 0..2r; a cell is inside when
// (p - r)^2 + (q - r)^2 <= r^2. An edge cell is inside and lies on the grid's border or has one of its
// four neighbours outside. The edge list orders edge cells by q from 2r down to 0, then by p upwards;
// applied at (x, y) an entry (dx, dy) addresses pixel (x + dx - r, y + dy - r).
//
// circleEdgesFile.ar caches the lists: int32 radius count (200), then per radius an int32 count and
// that many (int16 dx, int16 dy) pairs, all little-endian.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imaging {

inline constexpr int kCircleRadii = 200;
inline constexpr const char* kCircleFileName = "circleEdgesFile.ar";

// Inside cells of the disk of radius r, row q by row: cell (p, q) at index q x (2r + 1) + p.
std::vector<uint8_t> DiskInside(int r);

struct EdgeRing {
    std::vector<int16_t> dx;
    std::vector<int16_t> dy;
    size_t size() const { return dx.size(); }
};

// Edge list of radius r in edge-list order.
EdgeRing BuildEdgeRing(int r);

class CircleTables {
public:
    // Computes all rings.
    void Build();
    // Loads the rings from a cache file; false (tables left empty) when the file is missing, short or
    // does not hold 200 well-formed rings.
    bool Load(const std::filesystem::path& file);
    // Writes the rings to a cache file (through a temporary file, renamed into place); false on failure.
    bool Save(const std::filesystem::path& file) const;
    bool Ready() const { return rings_.size() == kCircleRadii; }
    const EdgeRing& Ring(int r) const { return rings_[static_cast<size_t>(r)]; }
    bool operator==(const CircleTables&) const = default;

private:
    std::vector<EdgeRing> rings_;
};

inline bool operator==(const EdgeRing& a, const EdgeRing& b) {
    return a.dx == b.dx && a.dy == b.dy;
}

// Fills tables from folder's circleEdgesFile.ar when it holds valid tables; otherwise computes them and
// writes the file (a missing or read-only folder only loses the cache). An empty folder skips the file.
void LoadOrBuildCircleTables(const std::filesystem::path& folder, CircleTables* tables);

// Folder of circleEdgesFile.ar: the start-up folder unless set here; a folder set empty keeps the
// tables in memory only.
void SetCircleTableFolder(const std::filesystem::path& folder);
std::filesystem::path CircleTableFolder();

// Makes the process-wide tables ready: from the cache file in the folder when it holds valid tables,
// else computed in memory and written to the cache file when the folder allows. Never fails.
const CircleTables& GenerateCircles();

} // namespace imaging
