#pragma once
// A fiducial record's picture in a sensor bitmap as one painter last left it. When the record has only
// been reprocessed at another threshold since, the next paint writes just the pixels whose samples lie
// between the two levels, or when they are many the tiles of 16 x 8 samples that hold them; in every
// other case (other display levels, region, processing, record or bitmap, or any write of the bitmap's
// pixels by anyone else, as its stamp tells) it paints the whole picture again. Either way the bitmap ends as
// CDib::PaintImage16ToRoi paints the record's work image: a step's pixels are worked out from the stretched
// samples as the record's threshold makes its work image of them (above the level 65535, else 0, the two
// swapped when negated).

#include "imaging/PixelStamp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

class CDib;
class CFeducialInfo;
class Image16;

class FiducialPicture {
public:
    // Paints record's work image into bitmap at the record's region with its display levels.
    void Paint(CDib& bitmap, const CFeducialInfo& record);

private:
    // The region's pixels in the bitmap: columns [x0, x1) and rows [y0, y1) of the bits, for samples
    // from (x0 - left - 1, y0 - top - 1) on.
    struct Window {
        int x0 = 0;
        int x1 = 0;
        int y0 = 0;
        int y1 = 0;
        bool operator==(const Window&) const = default;
    };
    static Window WindowOf(const CDib& bitmap, const CFeducialInfo& record);

    bool SamePicture(const CDib& bitmap, const CFeducialInfo& record, const Window& window) const;
    void PaintWhole(CDib& bitmap, const CFeducialInfo& record, const Window& window);
    void IndexStretchedSamples(const Image16& stretched);
    // Writes the pixels of the samples whose stretched value lies between the last paint's level and
    // level (above one, not above the other); when they are many, the tiles that hold them.
    void PaintCrossings(CDib& bitmap, const Image16& stretched, int level);
    // Flags the tiles that hold a stretched value in (low, high] in flaggedTiles_; how many.
    size_t FlagTilesBetween(int low, int high);
    // Paints the flagged tiles for the samples above level, which begin at cut in byValue_.
    void PaintTiles(uint8_t* bits, size_t cut) const;

    // What the last paint was made of; record and bitmap are only compared, never followed.
    const void* record_ = nullptr;
    const void* bitmap_ = nullptr;
    int stride_ = 0;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    int offset_ = 0;
    double gain_ = 0.0;
    int negate_ = 0;
    int level_ = 0;
    // The greys of a sample above the level and of one not above it.
    uint8_t aboveGrey_ = 0;
    uint8_t otherGrey_ = 0;
    uint64_t processStamp_ = 0;
    const void* stretched_ = nullptr;
    Window window_;
    size_t samples_ = 0;
    // The bitmap's pixels as the last paint left them.
    PixelStamp stamp_;
    // The stretched samples inside the window, (value << 32) | the place of its pixel in the bits, in
    // ascending order; empty until a threshold step needs them.
    std::vector<uint64_t> byValue_;
    // The window in tiles of kTileWidth x kTileHeight samples, rows of tiles from its first row, the first
    // tile of a row beginning gridShift_ columns left of the window; tiles at the window's edges are cut
    // short. All filled with byValue_.
    static constexpr size_t kTileWidth = 16;
    static constexpr size_t kTileHeight = 8;
    static constexpr size_t kTileSamples = kTileWidth * kTileHeight;
    size_t gridShift_ = 0;
    // Each sample's place in byValue_ divided by 2^rankShift_ (at most 255), biased by 0x80 so that these
    // ranks compare as signed bytes; tile by tile, each tile's rows one after the other. A sample of a
    // higher rank than the level's cut is above the level, one of a lower rank is not; those of the cut's
    // own rank are told apart in byValue_.
    std::vector<int8_t> ranks_;
    int rankShift_ = 0;
    // The least and the greatest stretched value of each tile, biased by 0x8000 so that they compare as
    // signed numbers.
    std::vector<int16_t> tileLeast_;
    std::vector<int16_t> tileGreatest_;
    // Each tile's first pixel's place in the bits; a bit for each tile (tile t at bit t % 64 of word t / 64)
    // set when it lies wholly inside the window, and when the step flagged it.
    std::vector<uint32_t> tilePlace_;
    std::vector<uint64_t> wholeTiles_;
    std::vector<uint64_t> flaggedTiles_;
    // Where the samples above level_ begin in byValue_; kNoCut until a step needs it.
    static constexpr size_t kNoCut = SIZE_MAX;
    size_t cut_ = kNoCut;
    bool valid_ = false;
};

} // namespace imaging
