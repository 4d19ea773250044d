#include "ui/bitmap/view/SensorDisplay.h"

#include "DibRows.h"

#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "imaging/Dib.h"

#include <QPainter>

#include <algorithm>

namespace ui::bitmap::view {

void SensorDisplay::Rebuild(CVarnoluxDoc& doc, int sensor, double zoom, double pixelRatio) {
    zoom_ = zoom > 0.0 ? zoom : 1.0;
    pixelRatio_ = pixelRatio;
    cacheZoom_ = std::min(zoom_ * std::max(pixelRatio, 1.0), 1.0);
    const imaging::CDib* image =
        sensor >= 0 && sensor < document::kSensorCount ? doc.SensorBitmaps[sensor] : nullptr;
    const QImage rows = image != nullptr ? DibRows(*image) : QImage();
    imageSize_ = rows.size();
    displaySize_ = QSize(document::TruncToInt(imageSize_.width() * zoom_),
                         document::TruncToInt(imageSize_.height() * zoom_));
    const QSize cacheSize(document::TruncToInt(imageSize_.width() * cacheZoom_),
                          document::TruncToInt(imageSize_.height() * cacheZoom_));
    if (cache_.size() != cacheSize)
        cache_ = cacheSize.isEmpty() ? QImage() : QImage(cacheSize, QImage::Format_RGB32);
    else if (!cache_.isNull() && !imaging::CDib::FastZoomMode())
        sameSizeHit_ = true;
    if (!cache_.isNull())
        DrawScaled(rows, cache_.rect());
    overlay_.Build(doc, sensor, zoom_, displaySize_);
    overlayInCache_ = !cache_.isNull() && cacheZoom_ == zoom_;
    if (overlayInCache_)
        DrawOverlayIntoCache(cache_.rect());
}

void SensorDisplay::Empty() {
    cache_ = QImage();
    overlayInCache_ = false;
    sameSizeHit_ = false;
}

void SensorDisplay::DrawOverlayIntoCache(const QRect& clip) {
    QPainter painter(&cache_);
    painter.setClipRect(clip);
    overlay_.Draw(painter, QPoint(0, 0));
}

void SensorDisplay::DrawScaled(const QImage& rows, const QRect& target) {
    QPainter painter(&cache_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRect(target);
    // The bitmap's rows run bottom-up: flip them while scaling.
    painter.setTransform(
        QTransform(cacheZoom_, 0.0, 0.0, -cacheZoom_, 0.0, imageSize_.height() * cacheZoom_));
    painter.drawImage(QPointF(0.0, 0.0), rows);
}

void SensorDisplay::RefreshRegion(const imaging::CDib& image, const document::RoiRect& rect) {
    const QImage rows = DibRows(image);
    if (cache_.isNull() || rows.size() != imageSize_)
        return;
    // The rectangle's rows count from the bottom; in the cache they count from the top.
    const double left = rect.topLeft.x;
    const double right = rect.bottomRight.x + 1;
    const double top = imageSize_.height() - (rect.bottomRight.y + 1);
    const double bottom = imageSize_.height() - rect.topLeft.y;
    const QRect target =
        QRectF(QPointF(left * cacheZoom_, top * cacheZoom_), QPointF(right * cacheZoom_, bottom * cacheZoom_))
            .toAlignedRect()
            .intersected(cache_.rect());
    if (target.isEmpty())
        return;
    DrawScaled(rows, target);
    if (overlayInCache_)
        DrawOverlayIntoCache(target);
}

void SensorDisplay::Draw(QPainter& painter, QPoint origin) const {
    if (!cache_.isNull()) {
        if (cacheZoom_ == zoom_)
            painter.drawImage(origin, cache_);
        else
            painter.drawImage(QRect(origin, displaySize_), cache_);
    }
    if (!overlayInCache_)
        overlay_.Draw(painter, origin);
}

} // namespace ui::bitmap::view
