#pragma once
// A single-channel 16-bit image, rows stored top row first, pixel (x, y) with the origin at the top left.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ipl {

// How pixels outside the image are taken by the neighbourhood filters.
enum class Border {
    Replicate, // the nearest edge pixel
};

class Image16 {
public:
    Image16() = default;
    Image16(int width, int height) : width_(width), height_(height), pixels_(Count(width, height)) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint16_t& At(int x, int y) { return pixels_[Index(x, y)]; }
    uint16_t At(int x, int y) const { return pixels_[Index(x, y)]; }
    // Pixel with the border mode applied to coordinates outside the image.
    uint16_t AtBorder(int x, int y) const;
    Border BorderMode() const { return border_; }
    void SetBorderMode(Border border) { border_ = border; }
    const std::vector<uint16_t>& Pixels() const { return pixels_; }

private:
    static size_t Count(int w, int h) {
        return w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    }
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint16_t> pixels_;
    Border border_ = Border::Replicate;
};

} // namespace ipl
