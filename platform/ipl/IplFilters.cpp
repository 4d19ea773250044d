#include "ipl/IplFilters.h"

#include <algorithm>
#include <cstdint>

namespace ipl {

void Blur5x5(Image16& image) {
    const Image16 source = image;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            uint32_t sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    sum += source.AtBorder(x + dx, y + dy);
            image.At(x, y) = static_cast<uint16_t>((sum + 12) / 25);
        }
}

void Median5x5(const Image16& source, Image16& destination) {
    destination = Image16(source.Width(), source.Height());
    destination.SetBorderMode(source.BorderMode());
    std::array<uint16_t, 25> window{};
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            size_t n = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    window[n++] = source.AtBorder(x + dx, y + dy);
            std::nth_element(window.begin(), window.begin() + 12, window.end());
            destination.At(x, y) = window[12];
        }
}

void ConvolveMax(const Image16& source, Image16& destination, const Kernel3x3* kernels, int kernelCount) {
    const Image16 in = source;
    destination = Image16(in.Width(), in.Height());
    destination.SetBorderMode(in.BorderMode());
    for (int y = 0; y < in.Height(); ++y)
        for (int x = 0; x < in.Width(); ++x) {
            int64_t best = 0;
            for (int k = 0; k < kernelCount; ++k) {
                int64_t sum = 0;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        sum += static_cast<int64_t>(kernels[k][static_cast<size_t>(r * 3 + c)]) *
                               in.AtBorder(x + c - 1, y + r - 1);
                best = std::max(best, std::clamp<int64_t>(sum, 0, 65535));
            }
            destination.At(x, y) = static_cast<uint16_t>(best);
        }
}

} // namespace ipl
