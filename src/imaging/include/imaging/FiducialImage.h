#pragma once
// Image16 and Image8: the fiducial pipeline's sample arrays, stored column by column (column i holds
// samples j = 0 .. height - 1). Sample (i, j) is region pixel column i, row j; in an ipl image it is
// pixel (x = i, y = j).
//
// Archive form (little-endian): int32 width, int32 height, int32 spare1, int32 spare2, then the
// samples column after column (2 bytes each for Image16, 1 for Image8).

#include "afx/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CArchive;

namespace ipl {
class Image16;
}

namespace imaging {

// No sensor image, and so no region of one, is wider or higher than this.
inline constexpr int kMaxImageSide = 16384;

// Stored fiducial data that no fiducial can hold; the text says why, for the reader to name its file.
class FiducialDataError : public CException {
public:
    explicit FiducialDataError(std::string reason) : reason_(std::move(reason)) {}
    CString GetErrorMessage() const override { return reason_.c_str(); }
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

template <class Sample>
class ColumnImage {
public:
    ColumnImage() = default;
    ColumnImage(int w, int h) { Resize(w, h); }

    int Width() const { return width; }
    int Height() const { return height; }
    Sample& At(int i, int j) { return columns[static_cast<size_t>(i)][static_cast<size_t>(j)]; }
    Sample At(int i, int j) const { return columns[static_cast<size_t>(i)][static_cast<size_t>(j)]; }
    // Replaces the size; samples are zero.
    void Resize(int w, int h);
    // Stores or loads the archive form. A side above kMaxImageSide raises FiducialDataError; a size the
    // remaining data cannot hold raises CArchiveException.
    void Serialize(CArchive& ar);

    std::vector<std::vector<Sample>> columns;
    int width = 0;
    int height = 0;
    int spare1 = -1;
    int spare2 = -1;
};

using Image8 = ColumnImage<uint8_t>;

class Image16 : public ColumnImage<uint16_t> {
public:
    using ColumnImage::ColumnImage;

    // Copies other's samples over the part both images cover.
    void CopyFrom(const Image16* other);

    // Fetches a 12-bit region from the inspection system: the interior of (left, top, right, bottom) in
    // its image coordinates, on sensor. 1 when this image's samples were replaced; 0 when the connection,
    // the request or the reply failed (the samples are then unchanged).
    int GetQvtRoiImage(int left, int top, int right, int bottom, int sensor);

    // Noise filters, in place; pixels outside the image repeat the nearest edge pixel.
    void Median5x5();
    void Blur5x5();
    // Sobel edge detection, passes times: mode 0 all four kernels, mode 1 the horizontal-gradient pair,
    // mode 2 the vertical-gradient pair; each kernel's result saturated to 0..65535, combined by maximum.
    void Sobel(int mode, int passes);
    // Maps min .. max onto 0 .. 65535 (trunc((v - min) x 65535 / (max - min))); a flat image is unchanged.
    void Stretch();
    // Samples above level become 65535, the others 0.
    void Threshold(unsigned short level);
    void Negate();
    // 10 % and 90 % levels: *offset the low level, *gain 256 / (high - low); 256 when the levels coincide.
    void GetDisplayLevels(int* offset, double* gain) const;
    // Mean position (integer division) at which lines 8 .. size - 9 first exceed level, walking from
    // index 8 (or from size - 9 with flip); 0 when fewer than 10 lines do. Direction 0 walks rows and
    // gives a column, direction 1 walks columns and gives a row.
    double FindEdgePosition(int direction, int level, int flip) const;

    ipl::Image16 ToIpl() const;
    void FromIpl(const ipl::Image16& image);
};

// Opens the inspection-system connection for a region fetch. Returns false when there is none (the
// connector has told the operator); sets *opened when this call opened it, so the fetch closes it again.
using QvtConnectFunc = std::function<bool(bool* opened)>;
// The program installs its connect step; without one a fetch needs an open connection.
void SetQvtConnect(QvtConnectFunc connect);

} // namespace imaging
