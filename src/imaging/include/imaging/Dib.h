#pragma once
// CDib: the program's device-independent bitmap. Rows are stored bottom-up (row 0 is the bottom row),
// each padded to a multiple of 4 bytes. Sensor and mask bitmaps are 8 bits per pixel with a grey
// colour table. A bitmap read from a DAT file also carries the histogram, window and lookup table the
// import computed.

#include "afx/CObject.h"
#include "afx/CString.h"
#include "imaging/DibTypes.h"
#include "imaging/PixelStamp.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CFile;
namespace afx {
class ProgressWindow;
}

namespace imaging {

class ByteSource;
class ByteSink;
class CDib;
struct DatSensorSettings;
template <class Sample>
class ColumnImage;
using Image8 = ColumnImage<uint8_t>;
class Image16;

// The drawing target of CDib::Draw and CDib::DrawStretched (a window or a printer page).
class DibSurface {
public:
    virtual ~DibSurface() = default;
    // Copies the blit's source rectangle of source, stretched, into the destination rectangle.
    // Stretching drops or repeats whole pixels (no blending). The source's palette, when it has one,
    // is the palette to draw with.
    virtual void StretchBits(const CDib& source, const DibBlit& blit, uint32_t rop) = 0;
};

// Called by CDib::RoundCorners: redraw nonzero asks the caller to repaint the mask; the callback pumps
// pending events and sets *cancel nonzero to stop the operation.
using RoundCornersCallback = void (*)(void* userData, int redraw, int* cancel);

// Serializable under the class name "CDib", schema 0. Serialized form (little-endian): int32 version
// 100015, CString DAT path, int32 sensor, int32 window low, int32 window high, int32 flip, 4096 bytes
// of lookup table, 4096 int32 histogram counts, then a complete BMP file written on the archive's file.
class CDib : public CObject {
    DECLARE_SERIAL(CDib)

public:
    static constexpr int kEmptyStride = -12345678;
    static constexpr int32_t kSerialVersion = 100015;
    static constexpr int kHistogramBins = 4096;

    CDib();
    CDib(int width, int height, int bitCount);
    ~CDib() override;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // --- construction and state ---
    // Header and grey colour table for width x height at bitCount; no pixels until CreateSection.
    void Create(int width, int height, int bitCount);
    // Releases header, pixels and palette. The DAT data (histogram, window, table, path, sensor, flip) stay.
    void Empty();
    void SetColourCount(int bitCount);
    // Row stride, image size and colour table from the header; false when the header is not a 40-byte one.
    bool ComputeLayout();
    // Allocates the pixels for the header when there are none yet, filled with a diagonal grey ramp.
    // Returns the pixels, or null when nothing was created.
    uint8_t* CreateSection();
    // Logical palette from the colour table; 0 when there is no colour table.
    int MakePalette();
    // Halftone palette for a bitmap without colour table; 0 when it has one.
    int MakeHalftonePalette();

    // --- access ---
    bool HasHeader() const { return hasHeader_; }
    bool HasPixels() const { return bits_ != nullptr; }
    const DibInfoHeader& Header() const { return header_; }
    int Width() const { return hasHeader_ ? header_.width : 0; }
    int Height() const { return hasHeader_ ? header_.height : 0; }
    int BitCount() const { return hasHeader_ ? header_.bitCount : 0; }
    int RowStride() const { return rowStride_; }
    uint32_t ImageSize() const { return imageSize_; }
    int ColourCount() const { return colourCount_; }
    // Colour table entries (ColourCount of them); null when there are none.
    const DibRgbQuad* ColourTable() const { return colourCount_ ? colours_.data() : nullptr; }
    DibRgbQuad* ColourTable() { return colourCount_ ? colours_.data() : nullptr; }
    const std::vector<DibPaletteEntry>& Palette() const { return palette_; }
    bool HasPalette() const { return hasPalette_; }
    // Pixel rows, bottom-up, RowStride bytes each; null without pixels. Taking the writable rows counts
    // as a write (see Stamp): take them for each change rather than keeping the pointer.
    uint8_t* Bits() {
        ++writes_;
        return bits_;
    }
    const uint8_t* Bits() const { return bits_; }
    // The pixels' state: another one after any write of them.
    PixelStamp Stamp() const { return {serial_, writes_}; }
    // Bytes addressable from Bits(): at least ImageSize and at least RowStride x Height.
    size_t BufferSize() const { return pixelBytes_; }

    DibSize GetDimensions() const;
    int IsSameSize(const CDib* other) const;
    // Byte at column x of bitmap row y (row 0 = bottom); 0 outside the bitmap or without pixels.
    uint8_t GetPixel(int x, int y) const;
    // Copies ImageSize bytes from source into the pixels; 0 without pixels.
    int SetBits(const void* source);

    // --- drawing ---
    int Draw(DibSurface* surface, int x, int y) const;
    int DrawStretched(DibSurface* surface, int x, int y, int width, int height) const;
    // The blits Draw and DrawStretched hand to the surface.
    DibBlit DrawBlit(int x, int y) const;
    DibBlit DrawStretchedBlit(int x, int y, int width, int height) const;
    // Redraws the interior of (left, top, right, bottom) of source, scaled to this bitmap's draw size,
    // into this bitmap. Nothing happens without a source header or without pixels here.
    void DrawRegion(const CDib* source, int left, int top, int right, int bottom);
    // The blit DrawRegion performs into this bitmap.
    DibBlit RegionBlit(const CDib& source, int left, int top, int right, int bottom) const;
    // Copies source into this bitmap scaled by scale (kSrcCopy, kSrcPaint), or into a 1024 x 1024
    // texture (kTextureStretch).
    void StretchFrom(const CDib* source, double scale, uint32_t rop);

    // --- files ---
    // Reads an uncompressed BMP file from its current position. 1 on success; 0 with the message
    // "ReadSection error" and the reason (the bitmap is then empty).
    int ReadBmp(CFile* file);
    int ReadBmp(ByteSource& file);
    // Reads a BMP at the current position (inside an archive); compression is not tested. 1 on
    // success; 0 with the message "CDib:  Read error.  Cant read BMP data from the file." and the reason.
    int ReadBmpStream(CFile* file);
    int ReadBmpStream(ByteSource& file);
    // Writes the bitmap as a BMP file at the current position. 1 on success; 0 with the message
    // "CDib: write error wile writing BMP data to a file." (also for a bitmap without pixels).
    int WriteBmp(CFile* file) const;
    int WriteBmp(ByteSink& file) const;

    // Stores or loads the serialized form. A load of another version shows the version conflict,
    // leaves serialOk 0 and reads on. A BMP that cannot be written or read raises CArchiveException.
    void Serialize(CArchive& ar) override;

    // --- mask and region operations (8-bit bitmaps; whole-bitmap operations include row padding) ---
    void AndWith(const CDib* other);
    void OrWith(const CDib* other);
    // Every byte that is 0 here and nonzero in other becomes value.
    void MergeFrom(const CDib* other, uint8_t value);
    void ReplaceValue(uint8_t from, uint8_t to);
    void Fill(uint8_t value);
    // Border or surface flood fill from (x, y), y counted from the top row, 4-connected.
    // kFloodFillBorder: fills every pixel connected to the start that is not colour, with fillValue.
    // kFloodFillSurface: fills every pixel connected to the start that is colour, with fillValue.
    // Returns 1 when anything was filled, 0 when the start pixel stops the fill or lies outside.
    static constexpr unsigned kFloodFillBorder = 0;
    static constexpr unsigned kFloodFillSurface = 1;
    int FloodFill(int x, int y, uint8_t colour, unsigned fillType, uint8_t fillValue = 255);

    // --- circle-table searches on 8-bit masks ---
    // Mean position of the nearest zero pixels around (x, y); 1 when found, else 0 and (0, 0).
    int FindClosestEdge(int x, int y, DibPoint* result) const;
    // 1 when the rings of radius 0..7 around (x, y) touch both zero and nonzero pixels; those ring
    // pixels then get bit 3 (value 8) set.
    int TestDiskRings(int x, int y);
    // Keeps only the part of the nonzero area that a disk of the radius covers completely; 1 when done
    // or stopped by the callback. A radius below 1 leaves the mask unchanged.
    int RoundCorners(int radius, RoundCornersCallback callback, void* userData);

    // --- fiducial regions: the interior of (left, top, right, bottom), columns left + 1 .. left + w and
    // bitmap rows top + 1 .. top + h for an image of w x h; pixels outside the bitmap are skipped ---
    void CopyRoiToImage8(Image8* image, int left, int top, int right, int bottom) const;
    void PasteImage8ToRoi(const Image8* image, int left, int top, int right, int bottom);
    // Each pixel = ScaleSampleToGrey(offset, gain, sample).
    void PaintImage16ToRoi(const Image16* image, int left, int top, int right, int bottom, int offset,
                           double gain);
    // As PaintImage16ToRoi, but only the blocks of 8 x 8 samples whose flag in blocks is nonzero: the
    // samples inside the bitmap in blocks from the first of them on, ceil(w / 8) flags a row of blocks for
    // w samples across inside the bitmap, the last block of a row or column cut short at the edge.
    void PaintImage16BlocksToRoi(const Image16* image, int left, int top, int offset, double gain,
                                 const uint8_t* blocks);

    // --- DAT import ---
    // Reads sensor block sensor (0..3) of an open DAT file with the sensor's settings
    // (DatSettingsForSensor). flip nonzero stores the scan lines right to left; equalise has no effect.
    // 1 when done; 0 with a message when the file's header or size cannot hold the block (the bitmap is
    // then empty). Read errors raise the file's CFileException (the bitmap is then empty).
    int ReadDatSensor(CFile* file, int sensor, int equalise, int flip);
    int ReadDatSensor(CFile* file, int sensor, int equalise, int flip, const DatSensorSettings& settings);

    // --- DAT data (kept across Empty) ---
    std::array<int32_t, kHistogramBins> histogram{};
    std::array<uint8_t, kHistogramBins> datLut{};
    int datLow = -1;
    int datHigh = -1;
    int serialOk = 0;
    float textureScaleX = 1.0f;
    float textureScaleY = 1.0f;
    CString datPath;
    int sameSizeHit = 0;
    DibSize drawSize;
    int sensorIndex = -1;
    int flipped = 0;

    // The program-wide fast zoom setting used by StretchFrom.
    static void SetFastZoomMode(bool on);
    static bool FastZoomMode();

private:
    // Counts a write of the pixels when made and again when gone, so that a stamp taken from a callback
    // while the write runs is not the stamp of its result.
    class Writing {
    public:
        explicit Writing(CDib& dib) : dib_(dib) { ++dib_.writes_; }
        ~Writing() { ++dib_.writes_; }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

    private:
        CDib& dib_;
    };

    int ReadBmpImpl(ByteSource& file, bool refuseCompressed);
    void Load(CArchive& ar);
    int ReadDatBlock(CFile* file, int sensor, int flip, const DatSensorSettings& settings,
                     afx::ProgressWindow& progress);
    // A pixel buffer for the current header; zeroed unless the caller writes every byte.
    void AllocatePixels(bool zeroed = true);
    // PaintImage16ToRoi of every block, or of the blocks flagged in blocks when it is not null.
    void PaintImage16(const Image16* image, int left, int top, int offset, double gain,
                      const uint8_t* blocks);

    bool hasHeader_ = false;
    DibInfoHeader header_{};
    std::vector<DibRgbQuad> colours_;
    std::unique_ptr<uint8_t[]> pixels_;
    size_t pixelBytes_ = 0;
    uint8_t* bits_ = nullptr;
    int rowStride_ = kEmptyStride;
    uint32_t imageSize_ = 0;
    int colourCount_ = 0;
    std::vector<DibPaletteEntry> palette_;
    bool hasPalette_ = false;
    uint64_t serial_ = 0;
    uint64_t writes_ = 0;
};

// Copies blit's source rectangle of source into dest, as a surface would (rows of the destination
// rectangle count from dest's top row). rop is kSrcCopy or kSrcPaint (OR). Pixels falling outside either
// bitmap are skipped. Both bitmaps need pixels of the same bit count.
void StretchBlit(CDib& dest, const DibBlit& blit, const CDib& source, uint32_t rop);

} // namespace imaging
