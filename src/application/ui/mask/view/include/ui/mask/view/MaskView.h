#pragma once
// The repair-mask view of a document: the current body style's tool mask (white) and scanner band
// (grey) at the view's zoom and pan, the boundary lines (grey, selected white), the zone numbers,
// the current defects with a marker per class and, while Ctrl is held with the left button, the
// closest mask edge. Input pans, picks lines, adds zones, probes edges, zooms, turns the
// calibration and deletes lines; the pop-up menu and the view's commands run through the command
// layer.
//
// Every size and row of the view comes from the style's tool mask: the display is the tool mask
// stretched by the zoom, and a client point maps to the tool mask's pixel (row from the bottom).

#include "ui/base/RasterViewBase.h"

#include "document/DocumentTypes.h"
#include "imaging/DibTypes.h"

#include <QImage>

#include <array>
#include <vector>

class CVarnoluxDoc;
class QPaintDevice;
class QPainter;

namespace imaging {
class CDib;
}

namespace ui::mask::view {

class MaskView : public base::RasterViewBase {
public:
    // The first paint zooms to this and centres the mask.
    static constexpr double kFirstFitZoom = 0.5;

    MaskView(CVarnoluxDoc& doc, QWidget* parent);

    DocumentViewKind Kind() const override { return DocumentViewKind::Mask; }
    std::vector<int> PopupCommands() const override;

    // The displays are composed again when the zoom changed.
    int SetZoom(double zoom) override;
    // Puts the zoomed mask's centre at the client centre.
    void CenterMask();
    // Client point <-> tool-mask pixel (row counted from the bottom).
    imaging::DibPoint ClientToMask(QPoint client) const;
    QPoint MaskToClient(imaging::DibPoint mask) const;
    // The closest-edge mark: shown, and its probe and edge pixels.
    bool ClosestEdgeShown() const { return showClosestEdge_; }
    imaging::DibPoint ProbePoint() const { return probe_; }
    imaging::DibPoint EdgePoint() const { return edge_; }
    // One page: the whole display at its mask's proportions, 0.95 of the largest size that fits the
    // page, at the page's origin. False when there is no display or the device takes no painting.
    bool PrintTo(QPaintDevice& device) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AddCommands();
    imaging::DibSize MaskSize() const;
    // The zoom steps of the keys and the toolbar; in-steps repaint at once.
    void ZoomIn();
    void ZoomOut();
    void ZoomBy(double factor, bool repaintNow);
    void TurnCalibration(float angle);
    void ProcessDefectsStep1();

    // Input (MaskViewInput.cpp): a press pans and picks the lines under it; with Ctrl it shows the
    // closest edge while the button is held, with Shift it adds a zone. The wheel zooms.
    base::MouseDrag::Mode LeftButtonPressed(QPoint at, Qt::KeyboardModifiers modifiers) override;
    void DraggedTo(QPoint at) override;
    void LeftButtonReleased(base::MouseDrag::Mode ended, QPoint at) override;
    void WheelTurned(int delta, Qt::KeyboardModifiers modifiers) override;
    void ProbeEdge(QPoint client);

    // Painting (MaskViewPainting.cpp).
    // Device pixels to a logical pixel of the view's screen, at least 1.
    double PixelRatio() const;
    // The display's size in the view: the mask at the zoom. The display itself is composed at the
    // zoom times the pixel ratio, so that its one-pixel lines are one device pixel wide.
    imaging::DibSize ShownSize(const imaging::CDib* display) const;
    void PrepareDisplay();
    void PaintBackground(QPainter& painter, imaging::DibSize display);
    void PaintDisplay(QPainter& painter, const QRect& dirty);
    void PaintZoneNumbers(QPainter& painter);
    void PaintDefects(QPainter& painter);
    void PaintClosestEdge(QPainter& painter);

    // The pixel ratio the display was last composed at.
    double composedRatio_ = 1.0;
    bool firstFit_ = true;
    std::array<bool, document::kMaxBodyStyles> firstDraw_;
    bool showScanner_ = true;
    bool showClosestEdge_ = false;
    imaging::DibPoint probe_;
    imaging::DibPoint edge_;
    bool pickPending_ = false;
    imaging::DibPoint pickPoint_;
    bool lineJustSelected_ = false;
    // The display's pixels under the visible part, top-down, kept between paints, and what they were
    // read from.
    struct VisibleKey {
        const void* bits = nullptr;
        QRect shown;
        QRect source;
        unsigned revision = 0;
        bool operator==(const VisibleKey&) const = default;
    };
    QImage visible_;
    VisibleKey visibleKey_;
};

} // namespace ui::mask::view
