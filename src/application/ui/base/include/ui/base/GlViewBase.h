#pragma once
// The OpenGL surface of a document view: a QOpenGLWidget on a compatibility-profile context
// (fixed-function GL, display lists, GLU). All contexts of the program share their objects
// (Qt::AA_ShareOpenGLContexts, set by EnableSharedGlContexts before QApplication), so display lists
// and textures kept per document stay valid in every view. Each frame is cleared to dark blue and
// the derived view draws it in OnDrawGL; OnSizeGL sets the viewport and projection.

#include "ui/base/DocumentViewBase.h"

#include <QOpenGLWidget>

namespace ui::base {

// Sets the shared contexts and the default surface format (compatibility profile, 24-bit colour,
// depth buffer, double buffer). Call before the QApplication is made.
void EnableSharedGlContexts();

class GlViewBase : public QOpenGLWidget, public DocumentViewBase {
    Q_OBJECT
public:
    GlViewBase(CVarnoluxDoc& doc, QWidget* parent);

    QWidget* Widget() override { return this; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    double AspectRatio() const { return aspectRatio_; }

protected:
    // The viewport and the projection for a new non-empty size; the context is current. The base
    // sets the viewport and a 60-degree perspective from 1 to 1000 along the line of sight.
    virtual void OnSizeGL(int cx, int cy);
    // The scene after the clear; the context is current.
    virtual void OnDrawGL() {}

    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    double aspectRatio_ = 1.0;
};

} // namespace ui::base
