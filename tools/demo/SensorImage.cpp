#include "SensorImage.h"

#include "document/VarnoluxDoc.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace demo {

namespace {

constexpr std::uint8_t kBackground = 24;

// Calls hit(x, rowFromTop, normal) for every pixel whose line of sight meets the current style.
template <class Hit>
void CastRays(CVarnoluxDoc& doc, int width, int height, Hit hit) {
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            IwVector3d point;
            IwVector3d normal;
            // The document counts sensor rows from the bottom.
            if (doc.BitmapPixelToSurfacePoint(x, height - row, point, normal) == 1)
                hit(x, row, normal);
        }
}

} // namespace

GreyImage RenderBody(CVarnoluxDoc& doc, int width, int height) {
    GreyImage image{width, height,
                    std::vector<std::uint8_t>(static_cast<size_t>(width) * height, kBackground)};
    // Light from the sensor's side, above and a little ahead.
    const IwVector3d toward(-0.3, -0.8, 0.5);
    const IwVector3d light = toward * (1.0 / toward.Length());
    CastRays(doc, width, height, [&](int x, int row, const IwVector3d& normal) {
        const double diffuse = std::abs(normal.Dot(light)) / std::max(normal.Length(), 1e-12);
        image.At(x, row) = static_cast<std::uint8_t>(std::lround(70.0 + 170.0 * diffuse));
    });
    return image;
}

GreyImage EveryBody(const std::vector<GreyImage>& bodies) {
    if (bodies.empty())
        return {};
    GreyImage image = bodies.front();
    for (size_t b = 1; b < bodies.size(); ++b)
        for (size_t i = 0; i < image.pixels.size() && i < bodies[b].pixels.size(); ++i)
            if (image.pixels[i] == kBackground)
                image.pixels[i] = bodies[b].pixels[i];
    return image;
}

GreyImage PixelsOnEveryStyle(CVarnoluxDoc& doc, int width, int height, int margin) {
    std::vector<int> hits(static_cast<size_t>(width) * height, 0);
    const int current = doc.CurrentStyle;
    for (int style = 0; style < doc.StyleCount; ++style) {
        doc.CurrentStyle = style;
        CastRays(doc, width, height, [&](int x, int row, const IwVector3d&) { ++hits[row * width + x]; });
    }
    doc.CurrentStyle = current;
    // On every style, then eroded by margin: a square window's minimum, taken along rows and then columns.
    std::vector<std::uint8_t> on(hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        on[i] = hits[i] == doc.StyleCount ? 1 : 0;
    auto erode = [&](int steps, int stride, int count, int lines, int lineStride) {
        std::vector<std::uint8_t> out(on.size(), 0);
        for (int line = 0; line < lines; ++line)
            for (int i = margin; i < count - margin; ++i) {
                std::uint8_t all = 1;
                for (int d = -steps; all && d <= steps; ++d)
                    all = on[static_cast<size_t>(line) * lineStride + static_cast<size_t>(i + d) * stride];
                out[static_cast<size_t>(line) * lineStride + static_cast<size_t>(i) * stride] = all;
            }
        on.swap(out);
    };
    erode(margin, 1, width, height, width); // along each row
    erode(margin, width, height, width, 1); // along each column
    GreyImage area{width, height, std::vector<std::uint8_t>(hits.size(), 0)};
    for (size_t i = 0; i < on.size(); ++i)
        area.pixels[i] = on[i] ? 255 : 0;
    return area;
}

void PaintFiducialMark(GreyImage& image, int left, int top, int side) {
    for (int row = top; row < top + side; ++row)
        for (int x = left; x < left + side; ++x)
            image.At(x, row) = x < left + side / 2 ? 0 : 255;
}

void WritePgm(const GreyImage& image, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace demo
