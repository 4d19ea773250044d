#pragma once
// A fiducial record's picture in a sensor bitmap as one painter last left it. When the record has only
// been reprocessed at another threshold since, the next paint writes just the pixels whose samples lie
// between the two levels, or when they are many the blocks of 8 x 8 samples that hold them; in every
// other case (other display levels, region, processing, record or bitmap, or any write of the bitmap's
// pixels by anyone else, as its stamp tells) it paints the whole picture again. Either way the bitmap ends as
// CDib::PaintImage16ToRoi paints the record's work image.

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
    // level (above one, not above the other); when they are many, the blocks of 8 x 8 that hold them.
    void PaintCrossings(CDib& bitmap, const CFeducialInfo& record, int level);
    // Paints the blocks of 8 x 8 samples that hold a stretched value in (low, high].
    void PaintBlocksBetween(CDib& bitmap, const CFeducialInfo& record, int low, int high);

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
    uint64_t processStamp_ = 0;
    const void* stretched_ = nullptr;
    Window window_;
    size_t samples_ = 0;
    // The bitmap's pixels as the last paint left them.
    PixelStamp stamp_;
    // The stretched samples inside the window, (value << 32) | (row << 16 | column) within the window,
    // in ascending order; empty until a threshold step needs them.
    std::vector<uint64_t> byValue_;
    // The least and the greatest stretched value of each block of 8 x 8 samples of the window, rows of
    // blocks from the window's first row; filled with byValue_.
    std::vector<uint16_t> blockLeast_;
    std::vector<uint16_t> blockGreatest_;
    std::vector<uint8_t> blocks_;
    // Where the samples above level_ begin in byValue_; kNoCut until a step needs it.
    static constexpr size_t kNoCut = SIZE_MAX;
    size_t cut_ = kNoCut;
    bool valid_ = false;
};

} // namespace imaging
