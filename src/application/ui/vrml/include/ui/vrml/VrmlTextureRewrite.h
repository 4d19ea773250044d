#pragma once
// The VRML model's texture coordinates rewritten so that each names the sensor-image position of its mesh
// point: every pair of the "texCoord TextureCoordinate { point [" block becomes (x / W, -y / H) for the
// pixel (x, y) that the calibration gives for the next point of the "coord Coordinate { point [" block.
// Everything else is copied unchanged; every line of the result ends with CR LF.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ui::vrml {

// At most this many coordinate floats are read; the rest are not used.
inline constexpr int kMaxCoordinateFloats = 29950;

// Maps a mesh point to its sensor-image pixel: column, row counted from the top.
using PixelOfPoint = std::function<void(const float point[3], float pixel[2])>;

struct RewriteResult {
    std::string text;
    // A coordinate line was dropped because it would have passed kMaxCoordinateFloats.
    bool pointLimitExceeded = false;
};

// Lines end at LF, CR or CR LF. A texture pair beyond the coordinate points read keeps its own values.
// Null when the image has no width or height.
std::optional<RewriteResult> RewriteTextureCoordinates(std::string_view source, int imageWidth,
                                                       int imageHeight, const PixelOfPoint& pixelOf);

} // namespace ui::vrml
