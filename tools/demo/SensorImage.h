#pragma once
// The demo's sensor images: a body as the calibrated sensor sees it, shaded by its surface normal, every
// body at once, and the map of pixels where a defect lies on every body style.

#include <cstdint>
#include <filesystem>
#include <vector>

class CVarnoluxDoc;

namespace demo {

// Rows top first, one byte a pixel.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t& At(int x, int rowFromTop) { return pixels[static_cast<size_t>(rowFromTop) * width + x]; }
    std::uint8_t At(int x, int rowFromTop) const {
        return pixels[static_cast<size_t>(rowFromTop) * width + x];
    }
};

// The current sensor's image of the current body style through the document's calibration: a pixel
// whose line of sight meets the body is shaded by the angle of the surface, any other is background.
GreyImage RenderBody(CVarnoluxDoc& doc, int width, int height);

// Bodies rendered by RenderBody seen at once: each pixel from the first image whose body it shows,
// background where none does.
GreyImage EveryBody(const std::vector<GreyImage>& bodies);

// Pixels whose line of sight meets every body style of the document, at least margin pixels away
// from any pixel that does not: 255 there, else 0.
GreyImage PixelsOnEveryStyle(CVarnoluxDoc& doc, int width, int height, int margin);

// A fiducial mark: a white square with its left half black, side pixels a side, top-left corner at
// (left, top).
void PaintFiducialMark(GreyImage& image, int left, int top, int side);

// Binary PGM (P5). Throws std::runtime_error when it cannot be written.
void WritePgm(const GreyImage& image, const std::filesystem::path& path);

} // namespace demo
