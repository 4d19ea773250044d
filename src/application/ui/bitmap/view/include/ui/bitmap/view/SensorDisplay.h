#pragma once
// The display of one sensor image in a bitmap view: the image scaled by the zoom, cached and rebuilt
// only on request, with the CAD overlay over it. The cache is never larger than the image: up to zoom
// 1 it holds the display with the overlay drawn in, so a repaint only copies it; above zoom 1 it holds
// the image at zoom 1, drawing scales it (whole pixels repeated) and draws the overlay over it. On a
// screen of more device pixels than logical ones the cache holds the display in device pixels, so
// that no image pixel is lost to a smaller display and then blown up, and the overlay goes over it.
// A rebuild keeps the cache when its size is unchanged; without fast zoom it notes that (SameSizeHit),
// so that a view in fast zoom mode can let the cache go and have it made anew.

#include "ui/bitmap/view/BitmapOverlay.h"

#include "document/BitmapViewTools.h"

#include <QImage>
#include <QPoint>
#include <QSize>

class CVarnoluxDoc;
class QPainter;

namespace imaging {
class CDib;
}

namespace ui::bitmap::view {

class SensorDisplay {
public:
    // The shown sensor's image (null when it has none) and overlay, at zoom, for a screen of
    // pixelRatio device pixels to a logical one.
    void Rebuild(CVarnoluxDoc& doc, int sensor, double zoom, double pixelRatio = 1.0);
    // Takes the pixels under a fiducial's rectangle (sensor pixels) again from the sensor image, after
    // the fiducial tool painted there.
    void RefreshRegion(const imaging::CDib& image, const document::RoiRect& rect);
    // The sensor image's size at the zoom (truncated); what the background frames.
    QSize DisplaySize() const { return displaySize_; }
    double Zoom() const { return zoom_; }
    double PixelRatio() const { return pixelRatio_; }
    // Image, then overlay, with the display's top-left at origin.
    void Draw(QPainter& painter, QPoint origin) const;
    const BitmapOverlay& Overlay() const { return overlay_; }
    bool SameSizeHit() const { return sameSizeHit_; }
    // Lets the cache go; the next rebuild makes it anew.
    void Empty();

private:
    void DrawScaled(const QImage& rows, const QRect& target);
    void DrawOverlayIntoCache(const QRect& clip);

    QImage cache_;
    double cacheZoom_ = 1.0;
    bool overlayInCache_ = false;
    bool sameSizeHit_ = false;
    double zoom_ = 1.0;
    double pixelRatio_ = 1.0;
    QSize imageSize_;
    QSize displaySize_;
    BitmapOverlay overlay_;
};

} // namespace ui::bitmap::view
