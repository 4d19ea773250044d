#pragma once
// Where a bitmap lies in a view's client area: the client position of its top-left pixel (pan)
// and the display pixels per bitmap pixel (zoom). Shared by the sensor bitmap view and the mask view.
//
// Bitmap pixels count rows from the bottom (the bitmap's own row order); client pixels count rows
// from the top. With H the bitmap's height:
//   client -> bitmap: (trunc((cx - panX) / zoom), H - trunc((cy - panY) / zoom))
//   bitmap -> client: (trunc(panX + x * zoom), trunc(panY + (H - y) * zoom))
// Every truncation is toward zero. The zoom stays within 0.01 (reached only by zooming in) and the
// maximum zoom; results beyond the int range are held at its ends.

#include "imaging/DibTypes.h"

namespace document {

struct ClientRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class ViewGeometry {
public:
    // Zoom steps of the wheel and the keys.
    static constexpr double kZoomInFactor = 1.4;
    static constexpr double kWheelOutFactor = 1.0 / 1.4;
    static constexpr double kKeyOutFactor = 0.7142857142857143;
    // A zoom-out below this is refused.
    static constexpr double kMinimumZoom = 0.01;
    // Zoom changes of at most this much are ignored.
    static constexpr double kZoomTolerance = 0.001;
    // Displays of fewer pixels redraw at once after a wheel step.
    static constexpr long long kSmallDisplayPixels = 500000;
    // Arrow-key pan step, client pixels.
    static constexpr int kPanStep = 10;

    // maximumZoom below kMinimumZoom, or not a number, is taken as 1.0.
    explicit ViewGeometry(double maximumZoom = 1.0);

    int PanX() const { return panX_; }
    int PanY() const { return panY_; }
    double Zoom() const { return zoom_; }
    double MaximumZoom() const { return maximumZoom_; }
    // The bitmap's size at the zoom in force before the last SetZoom (truncated).
    imaging::DibSize ZoomedSize() const { return zoomedSize_; }

    // Pan and zoom as stored elsewhere (a document's saved view state). A zoom that is not a positive
    // number leaves the zoom as it is.
    void SetState(int panX, int panY, double zoom);
    void PanBy(int dx, int dy);

    imaging::DibPoint ClientToBitmap(imaging::DibPoint client, int bitmapHeight) const;
    imaging::DibPoint BitmapToClient(imaging::DibPoint pixel, int bitmapHeight) const;
    // A point of the image's drawing coordinates (y from the top) on the display bitmap.
    imaging::DibPoint ToDisplay(double x, double y) const;

    // Zooms to newZoom about the client centre, so that the bitmap pixel under the centre stays there.
    // 0 when the zoom is within kZoomTolerance of the current one after the cap at the maximum zoom (or
    // newZoom is not a positive number); otherwise 1, also for a refused zoom-out below kMinimumZoom,
    // which changes nothing else. ZoomedSize takes the size at the old zoom whenever 1 is returned.
    int SetZoom(double newZoom, imaging::DibSize bitmap, const ClientRect& client);
    // The wheel's zoom step: in for a positive delta, else out.
    int WheelZoom(int delta, imaging::DibSize bitmap, const ClientRect& client);
    // True when the display before the last zoom change was small enough to redraw at once.
    bool SmallDisplay() const;

    // Puts the zoomed bitmap's centre at the client centre.
    void Centre(imaging::DibSize bitmap, const ClientRect& client);
    // Keeps at least a corner of a display of that size inside the client area: pan at least
    // -display size, at most the client's right and bottom.
    void LimitPan(imaging::DibSize display, const ClientRect& client);

    // The client centre: (trunc((left + right) / 2 + 0.5), trunc((top + bottom) / 2 + 0.5)).
    static imaging::DibPoint ClientCentre(const ClientRect& client);

private:
    int panX_ = 0;
    int panY_ = 0;
    double zoom_ = 1.0;
    double maximumZoom_ = 1.0;
    imaging::DibSize zoomedSize_;
};

} // namespace document
