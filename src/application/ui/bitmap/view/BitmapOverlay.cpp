#include "ui/bitmap/view/BitmapOverlay.h"

#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include <QPainter>

#include <cmath>

namespace ui::bitmap::view {
namespace {

// (trunc(x), trunc(y)) of a display-bitmap point, as the overlay's lines are drawn.
QPoint Truncated(double x, double y) {
    return {document::TruncToInt(x), document::TruncToInt(y)};
}

// trunc(v + 0.5), as the marks are placed.
int Rounded(double v) {
    return document::TruncToInt(v + 0.5);
}

QPointF Projected(CVarnoluxDoc& doc, const float cad[3], double zoom) {
    float image[3];
    doc.CadToBitmap(cad, image);
    return {image[0] * zoom, image[1] * zoom};
}

} // namespace

void BitmapOverlay::Build(CVarnoluxDoc& doc, int sensor, double zoom, QSize displaySize) {
    lines_.clear();
    reference_.reset();
    picked_.reset();
    missingImage_.reset();
    if (doc.BitmapCadOverlay == 1) {
        const int style = doc.CurrentStyle;
        const auto& points = doc.BoundaryPoints[style];
        const auto& counts = doc.PointsPerLine[style];
        const long long available = points.GetSize() / 3;
        long long next = 0;
        for (int line = 0; line < counts.GetSize(); ++line) {
            const long long n = std::min<long long>(std::max(counts[line], 0), available - next);
            QPolygon polygon;
            polygon.reserve(static_cast<qsizetype>(n));
            for (long long k = 0; k < n; ++k) {
                const float* p = points.GetData() + 3 * (next + k);
                const QPointF q = Projected(doc, p, zoom);
                polygon.push_back(Truncated(q.x(), q.y()));
            }
            next += n;
            if (!polygon.isEmpty())
                lines_.push_back(std::move(polygon));
        }
        const float reference[3] = {static_cast<float>(doc.ReferencePoint.x),
                                    static_cast<float>(doc.ReferencePoint.y),
                                    static_cast<float>(doc.ReferencePoint.z)};
        const QPointF r = Projected(doc, reference, zoom);
        const int left = Rounded(r.x() - 5.0) + 1;
        const int top = Rounded(r.y() - 5.0) + 1;
        reference_ = QRect(QPoint(left, top), QPoint(Rounded(r.x() + 5.0) - 1, Rounded(r.y() + 5.0) - 1));
    }
    if (doc.PickedPointValid) {
        const float picked[3] = {static_cast<float>(doc.PickedPoint.x), static_cast<float>(doc.PickedPoint.y),
                                 static_cast<float>(doc.PickedPoint.z)};
        const QPointF p = Projected(doc, picked, zoom);
        picked_ = QPoint(Rounded(p.x()), Rounded(p.y()));
    }
    label_ = QStringLiteral("Sensor %1").arg(sensor);
    if (sensor >= 0 && sensor < document::kSensorCount && doc.SensorImageLive[sensor] == 0)
        missingImage_ = displaySize;
}

void BitmapOverlay::Draw(QPainter& painter, QPoint origin) const {
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPen white(Qt::white, 1);
    painter.setPen(white);
    painter.setBrush(Qt::NoBrush);
    for (const QPolygon& line : lines_)
        painter.drawPolyline(line); // a single point is only a starting point: nothing shows
    if (reference_)
        painter.drawEllipse(*reference_);
    if (picked_) {
        const QPoint p = *picked_;
        for (const QPen& pen : {QPen(Qt::black, 3), white}) {
            painter.setPen(pen);
            painter.drawLine(p + QPoint(5, 5), p - QPoint(5, 5));
            painter.drawLine(p + QPoint(5, -5), p + QPoint(-5, 5));
        }
        painter.setPen(white);
    }
    if (missingImage_) {
        const QSize s = *missingImage_;
        painter.drawLine(0, 0, s.width(), s.height());
        painter.drawLine(s.width(), 0, 0, s.height());
    }
    painter.drawText(QRect(0, 0, 400, 40), Qt::AlignLeft | Qt::AlignTop, label_);
    painter.restore();
}

} // namespace ui::bitmap::view
