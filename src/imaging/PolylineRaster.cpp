// Thick polylines as unions of capsules (a segment swept by a disk), filled span by span. The capsule
// is convex, so each row meets it in one run of pixels: the union of the runs of its two end disks
// and of its straight band.

#include "imaging/PolylineRaster.h"

#include "imaging/Dib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {
namespace {

struct Span {
    double lo = 1.0;
    double hi = 0.0; // empty while lo > hi
    void Add(double a, double b) {
        if (a > b)
            return;
        if (lo > hi) {
            lo = a;
            hi = b;
        } else {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
};

// Points of row y within r of the disk centre (cx, cy).
void AddDisk(Span& span, double cx, double cy, double r, double y) {
    const double dy = y - cy;
    const double q = r * r - dy * dy;
    if (q > 0.0) {
        const double half = std::sqrt(q);
        span.Add(cx - half, cx + half);
    }
}

// x where lo < a * x + b < hi; a whole or empty line when a is 0.
void Between(double& from, double& to, double a, double b, double lo, double hi) {
    if (a == 0.0) {
        if (!(b > lo && b < hi)) {
            from = 1.0;
            to = 0.0;
        }
        return;
    }
    double x1 = (lo - b) / a;
    double x2 = (hi - b) / a;
    if (x1 > x2)
        std::swap(x1, x2);
    from = std::max(from, x1);
    to = std::min(to, x2);
}

// v rounded down (or up) and held within lo..hi, also for values beyond the int range.
int FloorWithin(double v, int lo, int hi) {
    return static_cast<int>(std::clamp(std::floor(v), static_cast<double>(lo), static_cast<double>(hi)));
}
int CeilWithin(double v, int lo, int hi) {
    return static_cast<int>(std::clamp(std::ceil(v), static_cast<double>(lo), static_cast<double>(hi)));
}

class Raster {
public:
    Raster(CDib& target, uint8_t value) : target_(target), value_(value) {}

    void Capsule(double ax, double ay, double bx, double by, double r) {
        const int w = target_.Width();
        const int h = target_.Height();
        const int top = FloorWithin(std::min(ay, by) - r, 0, h);
        const int bottom = CeilWithin(std::max(ay, by) + r, -1, h - 1);
        const double dx = bx - ax;
        const double dy = by - ay;
        const double length = std::hypot(dx, dy);
        const double ux = length > 0.0 ? dx / length : 0.0;
        const double uy = length > 0.0 ? dy / length : 0.0;
        for (int y = top; y <= bottom; ++y) {
            Span span;
            AddDisk(span, ax, ay, r, y);
            AddDisk(span, bx, by, r, y);
            if (length > 0.0) {
                // Along the segment: 0 < (p - a) . u < length; across it: |(p - a) x u| < r.
                double from = -HUGE_VAL;
                double to = HUGE_VAL;
                const double ry = y - ay;
                Between(from, to, ux, -ax * ux + ry * uy, 0.0, length);
                Between(from, to, uy, -ax * uy - ry * ux, -r, r);
                span.Add(from, to);
            }
            if (span.lo > span.hi)
                continue;
            // Grid points strictly inside the run.
            const int first = FloorWithin(span.lo, -1, w) + 1;
            const int last = CeilWithin(span.hi, 0, w) - 1;
            if (first > last)
                continue;
            uint8_t* row = target_.Bits() + static_cast<std::size_t>(h - 1 - y) * target_.RowStride();
            std::memset(row + first, value_, static_cast<std::size_t>(last - first + 1));
        }
    }

private:
    CDib& target_;
    uint8_t value_;
};

} // namespace

void DrawPolyline(CDib& target, const DibPoint* points, std::size_t count, int width, uint8_t value) {
    if (count < 2 || !target.HasPixels() || target.BitCount() != 8 || target.Width() <= 0 ||
        target.Height() <= 0 ||
        static_cast<std::size_t>(target.RowStride()) * static_cast<std::size_t>(target.Height()) >
            target.BufferSize())
        return;
    width = std::max(width, 1);
    Raster raster(target, value);
    // The stroke of one width: an odd width centred on the line, an even one half a pixel off it (so
    // that it is exactly that many pixels across on level and upright segments).
    const auto stroke = [&](int w) {
        const double r = w / 2.0;
        const double shift = w % 2 == 0 ? 0.5 : 0.0;
        for (std::size_t i = 1; i < count; ++i)
            raster.Capsule(points[i - 1].x + shift, points[i - 1].y + shift, points[i].x + shift,
                           points[i].y + shift, r);
    };
    stroke(width);
    // The half-pixel offset moves an even stroke sideways on slanted segments, so each width also holds
    // the next narrower one: a wider pen then covers every pixel of a narrower one along the same line,
    // and the width across level and upright segments stays the same.
    if (width > 1)
        stroke(width - 1);
}

} // namespace imaging
