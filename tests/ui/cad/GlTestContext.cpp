#include "GlTestContext.h"

#include "MesaDriverPin.h"

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

GlTestContext::GlTestContext(int width, int height, GlTestContext* shareWith)
    : width_(width), height_(height) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    surface_.setFormat(format);
    surface_.create();
    context_.setFormat(format);
    if (shareWith)
        context_.setShareContext(&shareWith->context_);
    if (!context_.create() || !context_.makeCurrent(&surface_))
        return;
    fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::Depth);
    ready_ = fbo_->isValid() && fbo_->bind();
    PinMesaDriver();
}

void GlTestContext::MakeCurrent() {
    context_.makeCurrent(&surface_);
    fbo_->bind();
}

std::array<int, 3> GlTestContext::Pixel(int x, int y) const {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

int GlTestContext::CountColour(int r, int g, int b, int tolerance) const {
    std::vector<unsigned char> pixels(static_cast<size_t>(width_) * height_ * 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int count = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (std::abs(pixels[i] - r) <= tolerance && std::abs(pixels[i + 1] - g) <= tolerance &&
            std::abs(pixels[i + 2] - b) <= tolerance)
            ++count;
    return count;
}
