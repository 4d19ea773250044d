#pragma once
// What the sensor bitmap view and the mask view share: a picture at the view's pan and zoom (a
// ViewGeometry capped by the MaximumZoom setting, which takes the document's stored pan and zoom once),
// the View Full, Faster Zooming and Print commands, the pop-up menu, and the mouse: the wheel and
// drags with the left button, of which a pan moves the picture with the pointer.

#include "ui/base/DocumentViewBase.h"
#include "ui/base/MouseDrag.h"

#include "document/ViewGeometry.h"

#include <QPoint>
#include <QWidget>

class CVarnoluxDoc;
class QPaintDevice;

namespace ui::base {

class RasterViewBase : public QWidget, public DocumentViewBase {
    Q_OBJECT
public:
    QWidget* Widget() override { return this; }
    const document::ViewGeometry& Geometry() const { return geometry_; }
    // Zooms about the client centre within the view's limits; the ViewGeometry result, 0 when the zoom
    // is left as it is.
    virtual int SetZoom(double zoom) = 0;
    // The picture on one page; false when there is nothing to print or the device takes no painting.
    virtual bool PrintTo(QPaintDevice& device) = 0;

protected:
    // printFailure: what the operator is told when PrintTo fails.
    RasterViewBase(CVarnoluxDoc& doc, QWidget* parent, const char* printFailure);

    document::ClientRect Client() const;
    // Takes the document's stored pan and zoom the first time it is called; true that time.
    bool LoadGeometry();

    // A left-button press: the drag it starts (MouseDrag::Mode::None for none).
    virtual MouseDrag::Mode LeftButtonPressed(QPoint at, Qt::KeyboardModifiers modifiers) = 0;
    // The pointer moved to at during a drag other than a pan.
    virtual void DraggedTo(QPoint at) = 0;
    // The left button came up at at, ending a drag of mode ended (None when there was none).
    virtual void LeftButtonReleased(MouseDrag::Mode ended, QPoint at) = 0;
    // The wheel turned by delta (never 0); the view is repainted after.
    virtual void WheelTurned(int delta, Qt::KeyboardModifiers modifiers) = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    document::ViewGeometry geometry_;
    MouseDrag drag_;

private:
    void Print();

    const char* printFailure_;
    bool geometryLoaded_ = false;
};

} // namespace ui::base
