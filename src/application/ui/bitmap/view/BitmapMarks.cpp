#include "BitmapMarks.h"

#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"
#include "document/ViewGeometry.h"

#include "qvtlink/QvtLink.h"

#include <QPainter>
#include <QRegion>

namespace ui::bitmap::view {
namespace {

QPoint ToQt(imaging::DibPoint p) {
    return {p.x, p.y};
}

// Draws the segments twice: a wide dark pen under a thin coloured one.
void DrawTwice(QPainter& painter, const QLine* lines, int count, const QColor& colour, Qt::PenStyle style) {
    painter.setPen(QPen(Qt::black, 3, style));
    painter.drawLines(lines, count);
    painter.setPen(QPen(colour, 1, style));
    painter.drawLines(lines, count);
}

} // namespace

void DrawBitmapBackground(QPainter& painter, const QRect& client, QPoint pan, QSize display) {
    const int wd = display.width();
    const int hd = display.height();
    const QRect framed(QPoint(pan.x() - 3, pan.y() - 3), QPoint(pan.x() + wd + 2, pan.y() + hd + 2));
    const int height = std::max(client.height(), 1);
    // 64 bands of blue, 255 at the top down to 3.
    for (int band = 0, y = 0; band < 64 && y < client.height(); ++band) {
        int end = y;
        while (end < client.height() && end * 63 / height == band)
            ++end;
        if (end == y)
            continue;
        const QRegion row = QRegion(QRect(0, y, client.width(), end - y)).subtracted(framed);
        for (const QRect& r : row)
            painter.fillRect(r, QColor(0, 0, (255 - 4 * band) % 256));
        y = end;
    }
    const QColor green(0, 255, 0);
    painter.fillRect(QRect(QPoint(pan.x() - 3, pan.y() - 1), QPoint(pan.x() - 1, pan.y() + hd)), green);
    painter.fillRect(QRect(QPoint(pan.x() + wd, pan.y() - 1), QPoint(pan.x() + wd + 2, pan.y() + hd)), green);
    painter.fillRect(QRect(QPoint(pan.x() - 3, pan.y() - 3), QPoint(pan.x() + wd + 2, pan.y() - 1)), green);
    painter.fillRect(QRect(QPoint(pan.x() - 3, pan.y() + hd), QPoint(pan.x() + wd + 2, pan.y() + hd + 2)),
                     green);
}

void DrawFiducialMarks(QPainter& painter, const CVarnoluxDoc& doc, int sensor,
                       const document::ViewGeometry& view, int imageHeight) {
    if (sensor < 0 || sensor >= document::kSensorCount)
        return;
    auto client = [&](int x, int y) { return ToQt(view.BitmapToClient({x, y}, imageHeight)); };
    for (const CFeducialInfo* f : doc.FiducialLists[sensor]) {
        if (f == nullptr)
            continue;
        const int left = f->roiTopLeft.x;
        const int top = f->roiTopLeft.y;
        const int right = f->roiBottomRight.x;
        const int bottom = f->roiBottomRight.y;
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(
            QPolygon({client(left, top), client(right, top), client(right, bottom), client(left, bottom)}));
        if (f->roiType != 0)
            continue;
        const bool xFiducial = f->direction == 0;
        auto mark = [&](double at) {
            return xFiducial ? QLine(client(document::TruncToInt(left + at), top),
                                     client(document::TruncToInt(left + at), bottom))
                             : QLine(client(left, document::TruncToInt(top + at)),
                                     client(right, document::TruncToInt(top + at)));
        };
        const int extent = xFiducial ? f->roiSize.cx : f->roiSize.cy;
        if (f->result >= 4.0 && f->result <= extent - 4.0) {
            const QLine line = mark(f->result);
            DrawTwice(painter, &line, 1, QColor(0, 255, 255), Qt::SolidLine);
        } else {
            const QLine diagonals[2] = {QLine(client(left, top), client(right, bottom)),
                                        QLine(client(right, top), client(left, bottom))};
            DrawTwice(painter, diagonals, 2, QColor(0, 255, 255), Qt::SolidLine);
        }
        if (f->offsetTriggerError == 1) {
            const QLine line = mark(f->referenceResult);
            DrawTwice(painter, &line, 1, Qt::red, Qt::DashLine);
        }
    }
}

void DrawDefectMarks(QPainter& painter, const CVarnoluxDoc& doc, const document::ViewGeometry& view,
                     int imageHeight) {
    const int s = document::TruncToInt(view.Zoom() * 10.0);
    painter.setBrush(Qt::NoBrush);
    for (const void* entry : doc.CurrentDefects.defects) {
        const auto* defect = static_cast<const QvtDefectRecord*>(entry);
        if (defect == nullptr)
            continue;
        const imaging::DibPoint p{
            document::TruncToInt(doc.DefectOffsetX + static_cast<double>(defect->X)),
            document::TruncToInt(imageHeight - (doc.DefectOffsetY + static_cast<double>(defect->Y)))};
        const imaging::DibPoint q{p.x - doc.FiducialAdjustX, p.y - doc.FiducialAdjustY};
        const QPoint P = ToQt(view.BitmapToClient(p, imageHeight));
        const QPoint Q = ToQt(view.BitmapToClient(q, imageHeight));
        painter.setPen(QPen(Qt::red, 2));
        for (const QPoint d : {QPoint(1, 1), QPoint(-1, 1), QPoint(-1, -1), QPoint(1, -1)})
            painter.drawLine(Q, Q + d);
        painter.setPen(QPen(QColor(255, 255, 0), 1));
        painter.drawRect(QRect(QPoint(P.x() - s - 1, P.y() - s - 1), QPoint(P.x() + s - 1, P.y() + s - 1)));
    }
}

} // namespace ui::bitmap::view
