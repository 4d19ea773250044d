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

#include "ui/base/DocumentViewBase.h"

#include "document/DocumentTypes.h"
#include "document/ViewGeometry.h"
#include "imaging/DibTypes.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <vector>

class CVarnoluxDoc;
class QPaintDevice;
class QPainter;

namespace imaging {
class CDib;
}

namespace ui::mask::view {

class MaskView : public QWidget, public base::DocumentViewBase {
public:
    // The first paint zooms to this and centres the mask.
    static constexpr double kFirstFitZoom = 0.5;

    MaskView(CVarnoluxDoc& doc, QWidget* parent);

    DocumentViewKind Kind() const override { return DocumentViewKind::Mask; }
    QWidget* Widget() override { return this; }
    std::vector<int> PopupCommands() const override;

    const document::ViewGeometry& Geometry() const { return geometry_; }
    // Zooms about the client centre within the view's limits; the displays are composed again when
    // the zoom changed. The ViewGeometry result: 0 when nothing changed.
    int SetZoom(double zoom);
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
    bool PrintTo(QPaintDevice& device);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void AddCommands();
    imaging::DibSize MaskSize() const;
    document::ClientRect Client() const;
    // The zoom steps of the keys, the wheel and the toolbar; in-steps repaint at once.
    void ZoomIn();
    void ZoomOut();
    void ZoomBy(double factor, bool repaintNow);
    void TurnCalibration(float angle);
    void ProbeEdge(QPoint client);
    void ProcessDefectsStep1();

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

    document::ViewGeometry geometry_;
    bool initialised_ = false;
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
    bool panDrag_ = false;
    bool edgeDrag_ = false;
    bool buttonDown_ = false;
    QPoint lastMouse_;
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
