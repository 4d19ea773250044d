#include "ui/bitmap/dialogs/HistogramFrame.h"

#include "document/VarnoluxDoc.h"

#include "imaging/Dib.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace ui::bitmap::dialogs {

namespace {

constexpr int kBins = imaging::CDib::kHistogramBins;

// A stored count below zero can only come from damaged data; it counts as empty.
double Root(int32_t count) {
    return std::trunc(std::sqrt(static_cast<double>(std::max<int32_t>(count, 0))));
}

} // namespace

HistogramFrame::HistogramFrame(const CVarnoluxDoc& doc, int sensor, QWidget* parent)
    : QFrame(parent), doc_(doc), sensor_(sensor) {
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setLineWidth(1);
    // 263 x 25 dialog units.
    setFixedSize(400 + 2, 40 + 2);
}

const imaging::CDib* HistogramFrame::Image() const {
    return sensor_ >= 0 && sensor_ < document::kSensorCount ? doc_.SensorBitmaps[static_cast<size_t>(sensor_)]
                                                            : nullptr;
}

void HistogramFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const imaging::CDib* image = Image();
    if (image == nullptr || image->datLow == -1)
        return;
    const QRect area = contentsRect();
    const int w = area.width();
    const int h = area.height();
    if (w <= 0 || h <= 0)
        return;
    const int32_t largest = *std::max_element(image->histogram.begin(), image->histogram.end());
    const double top = Root(largest);
    QPolygon line;
    line << QPoint(0, h - 1);
    for (int s = 0; s < 4 * w; ++s) {
        const int bin = std::min(static_cast<int>(static_cast<long long>(s) * (kBins / 4) / w), kBins - 1);
        // With every bin empty the line runs along the bottom.
        const double height = top > 0.0 ? Root(image->histogram[static_cast<size_t>(bin)]) / top : 0.0;
        line << QPoint(s / 4, h - static_cast<int>(std::trunc(height * h)));
    }
    QPainter painter(this);
    painter.translate(area.topLeft());
    painter.setClipRect(QRect(0, 0, w, h));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPolyline(line);
}

} // namespace ui::bitmap::dialogs
