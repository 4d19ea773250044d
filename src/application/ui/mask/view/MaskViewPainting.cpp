// What the mask view paints: the blue gradient with the green frame, the display bitmap, the zone
// numbers, the defect markers and the closest-edge mark.
#include "ui/mask/view/MaskView.h"

#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"
#include "ui/base/PrintPage.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstring>

namespace ui::mask::view {

namespace {

constexpr int kGradientSteps = 64;
constexpr int kFrameWidth = 3;
const QColor kZoneText(0, 255, 0);
const QColor kFrame(0, 255, 0);

// The drawn size of the display bitmap: its draw size within its pixels.
imaging::DibSize DisplaySize(const CDib* display) {
    if (display == nullptr || !display->HasPixels())
        return {};
    const imaging::DibSize drawn = display->GetDimensions();
    return {std::min(drawn.cx, display->Width()), std::min(drawn.cy, display->Height())};
}

QPen Pen(const QColor& colour) {
    QPen pen(colour);
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

void MaskView::PrepareDisplay() {
    CVarnoluxDoc& doc = Document();
    LoadGeometry();
    const int style = doc.CurrentStyle;
    if (style < 0 || style >= document::kMaxBodyStyles)
        return;
    if (doc.MaskViewDirty[style] == 0 && !firstDraw_[static_cast<std::size_t>(style)] &&
        composedRatio_ == PixelRatio())
        return;
    firstDraw_[static_cast<std::size_t>(style)] = false;
    if (firstFit_) {
        SetZoom(kFirstFitZoom);
        doc.ComputeMaskScale();
        CenterMask();
        firstFit_ = false;
    }
    // Composed in device pixels: one display pixel to each of the screen's pixels.
    composedRatio_ = PixelRatio();
    const double displayZoom = geometry_.Zoom() * composedRatio_;
    if (pickPending_) {
        pickPending_ = false;
        lineJustSelected_ = doc.PickOnMaskDisplay(pickPoint_.x, pickPoint_.y, displayZoom);
    } else {
        doc.ComposeMaskDisplay(displayZoom, showScanner_);
    }
}

double MaskView::PixelRatio() const {
    return std::max(devicePixelRatioF(), 1.0);
}

imaging::DibSize MaskView::ShownSize(const imaging::CDib* display) const {
    const imaging::DibSize composed = DisplaySize(display);
    if (composed.cx <= 0 || composed.cy <= 0)
        return {};
    if (composedRatio_ == 1.0)
        return composed;
    const imaging::DibSize mask = MaskSize();
    return {document::TruncToInt(mask.cx * geometry_.Zoom()),
            document::TruncToInt(mask.cy * geometry_.Zoom())};
}

void MaskView::paintEvent(QPaintEvent* event) {
    PrepareDisplay();
    const CDib* display = Document().MaskDisplayBitmap[Document().CurrentStyle];
    QPainter painter(this);
    PaintBackground(painter, ShownSize(display));
    PaintDisplay(painter, event->rect());
    PaintZoneNumbers(painter);
    PaintDefects(painter);
    PaintClosestEdge(painter);
}

void MaskView::PaintBackground(QPainter& painter, imaging::DibSize display) {
    const document::ClientRect client = Client();
    // The display may leave the view, but never by more than its own size.
    geometry_.LimitPan(display, client);
    const QRect shown(geometry_.PanX(), geometry_.PanY(), display.cx, display.cy);
    const QRect frame = shown.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth);
    const int bottom = client.bottom;
    // Row y takes blue level 255 - 4 i with i = y * 63 / bottom: bands of equal rows.
    for (int i = 0; i < kGradientSteps && bottom > 0; ++i) {
        const int first = (i * bottom + kGradientSteps - 2) / (kGradientSteps - 1);
        const int end = std::min(bottom, ((i + 1) * bottom + kGradientSteps - 2) / (kGradientSteps - 1));
        if (first >= end)
            continue;
        const QColor blue(0, 0, 255 - 4 * i);
        for (const QRect& piece : QRegion(0, first, client.right, end - first) - QRegion(frame))
            painter.fillRect(piece, blue);
    }
    for (const QRect& band : QRegion(frame) - QRegion(shown))
        painter.fillRect(band, kFrame);
}

void MaskView::PaintDisplay(QPainter& painter, const QRect& dirty) {
    const CDib* display = Document().MaskDisplayBitmap[Document().CurrentStyle];
    const imaging::DibSize size = DisplaySize(display);
    const imaging::DibSize logical = ShownSize(display);
    const QRect shown(geometry_.PanX(), geometry_.PanY(), logical.cx, logical.cy);
    const QRect part = shown & rect();
    if (part.isEmpty() || display->BitCount() != 8)
        return;
    // Display pixels to a view pixel: the pixel ratio it was composed at, up to the sizes' truncation.
    const double sx = static_cast<double>(size.cx) / logical.cx;
    const double sy = static_cast<double>(size.cy) / logical.cy;
    const auto inDisplay = [&](const QRect& r) {
        return QRectF((r.left() - shown.left()) * sx, (r.top() - shown.top()) * sy, r.width() * sx,
                      r.height() * sy);
    };
    // The display's rows under the visible part, turned top-down (the bitmap keeps them bottom-up),
    // read again only when the display or the part of it in view changed. The grey palette gives each
    // value its own grey.
    const QRect source = inDisplay(part).toAlignedRect() & QRect(0, 0, size.cx, size.cy);
    const VisibleKey key{display->Bits(), shown, source, Document().MaskDisplayRevision()};
    if (!(key == visibleKey_)) {
        if (visible_.size() != source.size())
            visible_ = QImage(source.size(), QImage::Format_Grayscale8);
        for (int r = 0; r < source.height(); ++r) {
            const std::size_t row = static_cast<std::size_t>(display->Height() - 1 - (source.top() + r));
            std::memcpy(visible_.scanLine(r),
                        display->Bits() + row * static_cast<std::size_t>(display->RowStride()) +
                            source.left(),
                        static_cast<std::size_t>(source.width()));
        }
        visibleKey_ = key;
    }
    const QRect target = part & dirty;
    if (sx == 1.0 && sy == 1.0) {
        painter.drawImage(target, visible_, target.translated(-shown.topLeft() - source.topLeft()));
        return;
    }
    painter.drawImage(QRectF(target), visible_, inDisplay(target).translated(-source.topLeft()));
}

bool MaskView::PrintTo(QPaintDevice& device) {
    PrepareDisplay();
    const CVarnoluxDoc& doc = Document();
    const CDib* display = doc.MaskDisplayBitmap[doc.CurrentStyle];
    const imaging::DibSize size = DisplaySize(display);
    const imaging::DibSize mask = MaskSize();
    if (size.cx <= 0 || size.cy <= 0 || mask.cx <= 0 || mask.cy <= 0 || display->BitCount() != 8)
        return false;
    QImage image(size.cx, size.cy, QImage::Format_Grayscale8);
    for (int r = 0; r < size.cy; ++r) {
        const std::size_t row = static_cast<std::size_t>(display->Height() - 1 - r);
        std::memcpy(image.scanLine(r), display->Bits() + row * static_cast<std::size_t>(display->RowStride()),
                    static_cast<std::size_t>(size.cx));
    }
    QPainter painter;
    if (!base::BeginPage(painter, device))
        return false;
    const double scale = 0.95 * std::min(static_cast<double>(device.width()) / mask.cx,
                                         static_cast<double>(device.height()) / mask.cy);
    painter.drawImage(QRectF(0.0, 0.0, mask.cx * scale, mask.cy * scale), image);
    return base::EndPage(painter);
}

void MaskView::PaintZoneNumbers(QPainter& painter) {
    const CArray<float, float>& seeds = Document().ZoneSeeds2D[Document().CurrentStyle];
    if (seeds.GetSize() < 2)
        return;
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(kZoneText);
    const int ascent = QFontMetrics(font).ascent();
    const double zoom = geometry_.Zoom();
    for (int k = 0; 2 * k + 1 < seeds.GetSize(); ++k) {
        const int x = static_cast<int>(seeds[2 * k] * zoom + geometry_.PanX());
        const int y = static_cast<int>(seeds[2 * k + 1] * zoom + geometry_.PanY());
        // The number's top left at the seed.
        painter.drawText(QPoint(x, y + ascent), QString::number(k + 1));
    }
}

void MaskView::PaintDefects(QPainter& painter) {
    for (const MaskDefectMark& mark : Document().MaskDefectMarks()) {
        // Black on the tool area, white elsewhere.
        painter.setPen(Pen(mark.maskValue == 255 ? Qt::black : Qt::white));
        const QPoint c = MaskToClient(mark.mask);
        const int w = mark.halfWidth;
        const int h = mark.halfHeight;
        switch (mark.defectClass) {
        case 1:
            painter.drawLine(c.x() - w + 1, c.y() + h - 1, c.x() + w - 1, c.y() - h + 1);
            painter.drawLine(c.x() + w - 1, c.y() + h - 1, c.x() - w + 1, c.y() - h + 1);
            break;
        case 2:
            painter.drawLine(c.x() - w, c.y(), c.x() + w, c.y());
            painter.drawLine(c.x(), c.y() + h, c.x(), c.y() - h);
            break;
        case 3:
            painter.drawRect(c.x() - w + 1, c.y() - h + 1, 2 * (w - 1), 2 * (h - 1));
            break;
        default:
            break;
        }
    }
}

void MaskView::PaintClosestEdge(QPainter& painter) {
    if (!showClosestEdge_)
        return;
    painter.setPen(Pen(Qt::black));
    const auto at = [this](int x, int y) { return MaskToClient({x, y}); };
    const imaging::DibPoint e = edge_;
    painter.drawLine(at(probe_.x, probe_.y), at(e.x, e.y));
    painter.drawLine(at(e.x + 5, e.y + 5), at(e.x - 5, e.y - 5));
    painter.drawLine(at(e.x + 5, e.y - 5), at(e.x - 5, e.y + 5));
}

} // namespace ui::mask::view
