#include "document/ViewGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace document {
namespace {

int Trunc(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int>(
        std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

bool PositiveNumber(double v) {
    return std::isfinite(v) && v > 0.0;
}

} // namespace

ViewGeometry::ViewGeometry(double maximumZoom)
    : maximumZoom_(std::isfinite(maximumZoom) && maximumZoom >= kMinimumZoom ? maximumZoom : 1.0) {}

void ViewGeometry::SetState(int panX, int panY, double zoom) {
    panX_ = panX;
    panY_ = panY;
    if (PositiveNumber(zoom))
        zoom_ = zoom;
}

void ViewGeometry::PanBy(int dx, int dy) {
    panX_ = Trunc(static_cast<double>(panX_) + dx);
    panY_ = Trunc(static_cast<double>(panY_) + dy);
}

imaging::DibPoint ViewGeometry::ClientToBitmap(imaging::DibPoint client, int bitmapHeight) const {
    const double row = Trunc((static_cast<double>(client.y) - panY_) / zoom_);
    return {Trunc((static_cast<double>(client.x) - panX_) / zoom_), Trunc(bitmapHeight - row)};
}

imaging::DibPoint ViewGeometry::BitmapToClient(imaging::DibPoint pixel, int bitmapHeight) const {
    return {Trunc(panX_ + pixel.x * zoom_),
            Trunc(panY_ + (static_cast<double>(bitmapHeight) - pixel.y) * zoom_)};
}

imaging::DibPoint ViewGeometry::ToDisplay(double x, double y) const {
    return {Trunc(x * zoom_), Trunc(y * zoom_)};
}

imaging::DibPoint ViewGeometry::ClientCentre(const ClientRect& client) {
    return {Trunc((static_cast<double>(client.left) + client.right) / 2.0 + 0.5),
            Trunc((static_cast<double>(client.top) + client.bottom) / 2.0 + 0.5)};
}

int ViewGeometry::SetZoom(double newZoom, imaging::DibSize bitmap, const ClientRect& client) {
    if (!PositiveNumber(newZoom))
        return 0;
    newZoom = std::min(newZoom, maximumZoom_);
    if (std::fabs(zoom_ - newZoom) <= kZoomTolerance)
        return 0;
    zoomedSize_ = {Trunc(bitmap.cx * zoom_), Trunc(bitmap.cy * zoom_)};
    if (newZoom < zoom_ && newZoom < kMinimumZoom)
        return 1;
    const imaging::DibPoint centre = ClientCentre(client);
    const imaging::DibPoint pixel = ClientToBitmap(centre, bitmap.cy);
    zoom_ = newZoom;
    const imaging::DibPoint moved = BitmapToClient(pixel, bitmap.cy);
    PanBy(centre.x - moved.x, centre.y - moved.y);
    return 1;
}

int ViewGeometry::WheelZoom(int delta, imaging::DibSize bitmap, const ClientRect& client) {
    return SetZoom(zoom_ * (delta > 0 ? kZoomInFactor : kWheelOutFactor), bitmap, client);
}

bool ViewGeometry::SmallDisplay() const {
    return static_cast<long long>(zoomedSize_.cx) * zoomedSize_.cy < kSmallDisplayPixels;
}

void ViewGeometry::Centre(imaging::DibSize bitmap, const ClientRect& client) {
    const imaging::DibPoint centre = ClientCentre(client);
    const int zoomedWidth = Trunc(bitmap.cx * zoom_);
    const int zoomedHeight = Trunc(bitmap.cy * zoom_);
    panX_ = Trunc(centre.x - zoomedWidth / 2.0);
    panY_ = Trunc(centre.y - zoomedHeight / 2.0);
}

void ViewGeometry::LimitPan(imaging::DibSize display, const ClientRect& client) {
    panX_ = std::min(std::max(panX_, -display.cx), client.right);
    panY_ = std::min(std::max(panY_, -display.cy), client.bottom);
}

} // namespace document
