#include "imaging/FiducialImage.h"

#include "afx/CArchive.h"
#include "ipl/IplFilters.h"
#include "ipl/IplImage.h"

#include <algorithm>
#include <array>
#include <string>

namespace imaging {

template <class Sample>
void ColumnImage<Sample>::Resize(int w, int h) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    columns.assign(static_cast<size_t>(width), std::vector<Sample>(static_cast<size_t>(height), 0));
}

template <class Sample>
void ColumnImage<Sample>::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(width) << static_cast<int32_t>(height) << static_cast<int32_t>(spare1)
           << static_cast<int32_t>(spare2);
        for (const auto& column : columns)
            ar.Write(column.data(), static_cast<UINT>(column.size() * sizeof(Sample)));
        return;
    }
    int32_t w = 0, h = 0, s1 = 0, s2 = 0;
    ar >> w >> h >> s1 >> s2;
    if (w < 0 || h < 0)
        ar.Fail(CArchiveException::generic);
    // Each side on its own: a side of 0 makes the product pass while the other is still allocated.
    if (w > kMaxImageSide || h > kMaxImageSide)
        throw FiducialDataError("a fiducial image of " + std::to_string(w) + " x " + std::to_string(h) +
                                " samples exceeds " + std::to_string(kMaxImageSide) + " on a side");
    const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * sizeof(Sample);
    if (bytes > ar.BytesRemaining())
        ar.Fail(CArchiveException::endOfFile);
    Resize(w, h);
    spare1 = s1;
    spare2 = s2;
    for (auto& column : columns) {
        ar.ReadExact(column.data(), static_cast<UINT>(column.size() * sizeof(Sample)));
        if constexpr (sizeof(Sample) == 2)
            for (auto& v : column) // stored little-endian
                v = static_cast<Sample>(reinterpret_cast<const uint8_t*>(&v)[0] |
                                        (reinterpret_cast<const uint8_t*>(&v)[1] << 8));
    }
}

template class ColumnImage<uint8_t>;
template class ColumnImage<uint16_t>;

void Image16::CopyFrom(const Image16* other) {
    if (!other)
        return;
    const int w = std::min(width, other->width);
    const int h = std::min(height, other->height);
    for (int i = 0; i < w; ++i)
        std::copy_n(other->columns[static_cast<size_t>(i)].begin(), h,
                    columns[static_cast<size_t>(i)].begin());
}

ipl::Image16 Image16::ToIpl() const {
    ipl::Image16 image(width, height);
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j)
            image.At(i, j) = At(i, j);
    return image;
}

void Image16::FromIpl(const ipl::Image16& image) {
    const int w = std::min(width, image.Width());
    const int h = std::min(height, image.Height());
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j)
            At(i, j) = image.At(i, j);
}

void Image16::Median5x5() {
    if (width == 0 || height == 0)
        return;
    const ipl::Image16 source = ToIpl();
    ipl::Image16 result;
    ipl::Median5x5(source, result);
    FromIpl(result);
}

void Image16::Blur5x5() {
    if (width == 0 || height == 0)
        return;
    ipl::Image16 image = ToIpl();
    ipl::Blur5x5(image);
    FromIpl(image);
}

namespace {

const std::array<ipl::Kernel3x3, 4>& SobelKernels() {
    static const std::array<ipl::Kernel3x3, 4> kernels{{
        {1, 2, 1, 0, 0, 0, -1, -2, -1},
        {-1, -2, -1, 0, 0, 0, 1, 2, 1},
        {1, 0, -1, 2, 0, -2, 1, 0, -1},
        {-1, 0, 1, -2, 0, 2, -1, 0, 1},
    }};
    return kernels;
}

} // namespace

void Image16::Sobel(int mode, int passes) {
    if (width == 0 || height == 0)
        return;
    const auto& k = SobelKernels();
    const ipl::Kernel3x3* first = mode == 1 ? &k[2] : &k[0];
    const int count = mode == 0 ? 4 : 2;
    ipl::Image16 image = ToIpl();
    image.SetBorderMode(ipl::Border::Replicate);
    for (int p = 0; p < passes; ++p)
        ipl::ConvolveMax(image, image, first, count);
    FromIpl(image);
}

void Image16::Stretch() {
    if (width == 0 || height == 0)
        return;
    uint16_t lo = 65535, hi = 0;
    for (const auto& column : columns)
        for (uint16_t v : column) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (hi <= lo)
        return;
    const uint64_t range = hi - lo;
    for (auto& column : columns)
        for (auto& v : column)
            v = static_cast<uint16_t>(static_cast<uint64_t>(v - lo) * 65535u / range);
}

void Image16::Threshold(unsigned short level) {
    for (auto& column : columns)
        for (auto& v : column)
            v = v > level ? 65535 : 0;
}

void Image16::Negate() {
    for (auto& column : columns)
        for (auto& v : column)
            v = static_cast<uint16_t>(65535 - v);
}

void Image16::GetDisplayLevels(int* offset, double* gain) const {
    std::vector<uint32_t> histogram(65536, 0);
    for (const auto& column : columns)
        for (uint16_t v : column)
            ++histogram[v];
    const auto a = static_cast<uint64_t>(static_cast<double>(width) * height * 0.1);
    int low = 0;
    uint64_t count = 0;
    for (int v = 0; v < 65536; ++v) {
        count += histogram[static_cast<size_t>(v)];
        if (count > a) {
            low = v;
            break;
        }
    }
    int high = 65536;
    count = 0;
    for (int v = 65535; v >= 0; --v) {
        count += histogram[static_cast<size_t>(v)];
        if (count > a) {
            high = v;
            break;
        }
    }
    *offset = low;
    // Levels that coincide (a flat image) would divide by zero: one level step then spans the grey range.
    *gain = high != low ? 256.0 / (high - low) : 256.0;
}

double Image16::FindEdgePosition(int direction, int level, int flip) const {
    if (direction != 0 && direction != 1)
        return 0.0;
    const int lines = direction == 0 ? height : width;
    const int length = direction == 0 ? width : height;
    int hits = 0;
    int64_t sum = 0;
    for (int line = 8; line <= lines - 9; ++line) {
        const int from = flip ? length - 9 : 8;
        const int to = flip ? 8 : length - 9;
        const int step = flip ? -1 : 1;
        if ((to - from) * step < 0)
            continue;
        for (int k = from;; k += step) {
            const int v = direction == 0 ? At(k, line) : At(line, k);
            if (v > level) {
                ++hits;
                sum += k;
                break;
            }
            if (k == to)
                break;
        }
    }
    return hits >= 10 ? static_cast<double>(sum / hits) : 0.0;
}

} // namespace imaging
