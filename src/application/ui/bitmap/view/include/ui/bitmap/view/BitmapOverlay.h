#pragma once
// What the sensor bitmap view draws over the image, in display-bitmap pixels (the image scaled by the
// zoom, rows from the top): the current body style's boundary lines projected through the calibration,
// every line whole at any length; the reference point; the picked point; the sensor's name; and a
// cross over an image that has not been received.

#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class CVarnoluxDoc;
class QPainter;

namespace ui::bitmap::view {

class BitmapOverlay {
public:
    // Projects the overlay of sensor at zoom; displaySize is the image's size at the zoom.
    void Build(CVarnoluxDoc& doc, int sensor, double zoom, QSize displaySize);
    // Draws it with its top-left at origin (the client position of the display bitmap).
    void Draw(QPainter& painter, QPoint origin) const;

    const std::vector<QPolygon>& Lines() const { return lines_; }

private:
    std::vector<QPolygon> lines_;
    std::optional<QRect> reference_;
    std::optional<QPoint> picked_;
    QString label_;
    std::optional<QSize> missingImage_;
};

} // namespace ui::bitmap::view
