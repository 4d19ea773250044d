#pragma once
// What the sensor bitmap view draws on screen over the display bitmap at every paint: the background
// around the image, the fiducial regions of the shown sensor with their results, and the defects.

#include <QPoint>
#include <QRect>
#include <QSize>

class CVarnoluxDoc;
class QPainter;

namespace document {
class ViewGeometry;
}

namespace ui::bitmap::view {

// A vertical blue gradient around the display (its top-left at pan) and a green frame 3 pixels wide.
void DrawBitmapBackground(QPainter& painter, const QRect& client, QPoint pan, QSize display);

// Each fiducial's rectangle, and for a fiducial (not a defect region) its result, crossed out when it
// lies within 4 pixels of a side, and its reference when it offsets the defects.
void DrawFiducialMarks(QPainter& painter, const CVarnoluxDoc& doc, int sensor,
                       const document::ViewGeometry& view, int imageHeight);

// A red dot where the inspection system reported each defect and a yellow square around where the
// fiducial adjustment puts it.
void DrawDefectMarks(QPainter& painter, const CVarnoluxDoc& doc, const document::ViewGeometry& view,
                     int imageHeight);

} // namespace ui::bitmap::view
