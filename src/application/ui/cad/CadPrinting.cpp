#include "ui/cad/CadPrinting.h"

#include "ui/cad/CadScene.h"
#include "ui/cad/PrintLayout.h"

#include "ui/base/PrintPage.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPrinter>

#include <GL/gl.h>

namespace ui::cad {

QImage RenderPrintImage(CadScene& scene, int viewWidth, int viewHeight, int pageWidth, int pageHeight) {
    const PixelSize size = PrintImageSize(pageWidth, pageHeight, viewWidth, viewHeight, kMaxPrintMemoryKB);
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || size.width <= 0 || size.height <= 0)
        return {};
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (size.width > maxSize || size.height > maxSize)
        return {};
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    QOpenGLFramebufferObject fbo(size.width, size.height, QOpenGLFramebufferObject::Depth);
    if (!fbo.isValid() || !fbo.bind())
        return {};
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    scene.InitializePrintContext();
    scene.SetClearColour(0.85f, 0.85f, 0.85f);
    // The view's framing: its projection comes from its client area, stretched over the image.
    scene.Paint(size.width, size.height, viewWidth > 0 ? viewWidth : size.width,
                viewHeight > 0 ? viewHeight : size.height);
    scene.SetClearColour(0.0f, 0.0f, 0.7f);
    // OpenGL keeps rows bottom-up; the image is read the right way up.
    QImage image = fbo.toImage(true).convertToFormat(QImage::Format_RGB32);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    return image;
}

bool PrintScene(CadScene& scene, int viewWidth, int viewHeight, QPrinter& printer, QString& error) {
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QImage image = RenderPrintImage(scene, viewWidth, viewHeight, page.width(), page.height());
    if (image.isNull()) {
        error = "The CAD view could not be drawn for printing.";
        return false;
    }
    QPainter painter;
    if (!base::BeginPage(painter, printer)) {
        error = "The printer could not be started.";
        return false;
    }
    const PageRect place = FitOnPage(page.width(), page.height(), image.width(), image.height());
    painter.fillRect(QRect(0, 0, page.width(), page.height()), Qt::white);
    painter.drawImage(QRect(place.x, place.y, place.width, place.height), image);
    if (!base::EndPage(painter)) {
        error = "The printer could not finish the job.";
        return false;
    }
    return true;
}

} // namespace ui::cad
