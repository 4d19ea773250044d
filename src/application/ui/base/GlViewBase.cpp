#include "ui/base/GlViewBase.h"

#include "ui/base/CommandLayer.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <GL/glu.h>

namespace ui::base {

void EnableSharedGlContexts() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);
}

GlViewBase::GlViewBase(CVarnoluxDoc& doc, QWidget* parent) : QOpenGLWidget(parent), DocumentViewBase(doc) {
    setCursor(Qt::SizeAllCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(10, 10);
}

void GlViewBase::initializeGL() {
    glEnable(GL_DEPTH_TEST);
}

void GlViewBase::OnSizeGL(int cx, int cy) {
    glViewport(0, 0, cx, cy);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1.0, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
}

void GlViewBase::resizeGL(int w, int h) {
    if (w <= 0 || h <= 0)
        return;
    // Qt sizes are in device-independent pixels; GL wants the framebuffer's.
    const qreal ratio = devicePixelRatioF();
    clientWidth_ = static_cast<int>(w * ratio);
    clientHeight_ = static_cast<int>(h * ratio);
    aspectRatio_ = static_cast<double>(clientWidth_) / clientHeight_;
    OnSizeGL(clientWidth_, clientHeight_);
}

void GlViewBase::paintGL() {
    glClearColor(0.0f, 0.0f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    OnDrawGL();
    glFinish();
}

void GlViewBase::contextMenuEvent(QContextMenuEvent* event) {
    const std::vector<int> commands = PopupCommands();
    if (commands.empty()) {
        QOpenGLWidget::contextMenuEvent(event);
        return;
    }
    // From the keyboard: just inside the view's top-left corner.
    const QPoint at =
        event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    CommandLayer::Instance().Popup(commands, at, this);
}

} // namespace ui::base
