#pragma once
// An off-screen OpenGL context with the compatibility profile (fixed-function pipeline, display lists) and a
// framebuffer object to draw into and read back. Needs a QGuiApplication and a display (xvfb-run).

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <array>
#include <memory>

class GlTestContext {
public:
    // shareWith: a context whose display lists and textures this one shares; null for none.
    GlTestContext(int width, int height, GlTestContext* shareWith = nullptr);
    bool Ready() const { return ready_; }
    void MakeCurrent();
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Pixel (x, y) counted from the bottom-left corner, as OpenGL counts: r, g, b.
    std::array<int, 3> Pixel(int x, int y) const;
    // The framebuffer's picture, top row first.
    QImage Picture() const { return fbo_->toImage(); }
    // Number of pixels of exactly this colour (within tolerance on each channel).
    int CountColour(int r, int g, int b, int tolerance = 2) const;

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    int width_;
    int height_;
    bool ready_ = false;
};
