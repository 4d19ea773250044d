// With OpenGL output on, the kit draws the same polylines into the current OpenGL context; with it off it
// touches no OpenGL at all. The context is a surfaceless EGL one (no display needed), read back through
// OpenGL's feedback mode.

#include "kit_test_support.h"

#include "kit/IwIges.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

using namespace kittest;

namespace {

class SurfacelessContext {
public:
    SurfacelessContext() {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getDisplay == nullptr) {
            return;
        }
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) ||
            !eglBindAPI(EGL_OPENGL_API)) {
            return;
        }
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config;
        EGLint configs = 0;
        if (!eglChooseConfig(m_display, configAttributes, &config, 1, &configs) || configs < 1) {
            return;
        }
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 100, EGL_HEIGHT, 100, EGL_NONE};
        m_surface = eglCreatePbufferSurface(m_display, config, surfaceAttributes);
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, nullptr);
        if (m_surface != EGL_NO_SURFACE && m_context != EGL_NO_CONTEXT &&
            eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
            m_ready = true;
        }
    }
    ~SurfacelessContext() {
        if (m_display != EGL_NO_DISPLAY) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_context != EGL_NO_CONTEXT) {
                eglDestroyContext(m_display, m_context);
            }
            if (m_surface != EGL_NO_SURFACE) {
                eglDestroySurface(m_display, m_surface);
            }
            // The display stays initialised: terminating it unloads Mesa's driver, whose lifetime allocations
            // the leak checker could then no longer attribute.
        }
    }
    bool ready() const { return m_ready; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    bool m_ready = false;
};

struct Feedback {
    std::vector<std::pair<IwVector3d, IwVector3d>> segments; // in window coordinates
    int polygons = 0;
};

// Runs draw in feedback mode with the model mapped from [0, 10]^3 onto a 100 x 100 viewport.
Feedback Capture(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 20);
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-1, -1, -1);
    glScaled(0.2, 0.2, 0.2);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint used = glRenderMode(GL_RENDER);
    Feedback result;
    for (GLint i = 0; i < used;) {
        GLfloat token = buffer[i++];
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            IwVector3d a(buffer[i], buffer[i + 1], buffer[i + 2]);
            IwVector3d b(buffer[i + 3], buffer[i + 4], buffer[i + 5]);
            result.segments.emplace_back(a, b);
            i += 6;
        } else if (token == GL_POLYGON_TOKEN) {
            GLint n = static_cast<GLint>(buffer[i++]);
            i += 3 * n;
            ++result.polygons;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += 3;
        } else {
            ++i;
        }
    }
    return result;
}

IwVector3d ToWindow(const IwVector3d& p) {
    // x' = 0.2 x - 1 in clip space; window = (x' + 1) * 50; depth (z' + 1) / 2.
    return {p.x * 10.0, p.y * 10.0, (0.2 * p.z) / 2.0};
}

} // namespace

TEST(KitOpenGLOutput, SamePolylinesReachOpenGLOnlyWhenOutputIsOn) {
    SurfacelessContext gl;
    if (!gl.ready()) {
        GTEST_SKIP() << "no surfaceless OpenGL context on this machine";
    }
    IwContext context;
    KitLists lists;
    ASSERT_EQ(iwiges_ReadIges(context, DataFile("trimmed144.igs").c_str(), nullptr, 0, nullptr, 0,
                              &lists.breps, 1, 0),
              IW_SUCCESS);
    const IwBrep& brep = *lists.breps[0];
    DrawingModes modes(2, 2, 0);

    PolylineCapture capture;
    iwgfx_SetOpenGLOutput(0);
    Feedback off = Capture([&] { brep.Draw(); });
    EXPECT_TRUE(off.segments.empty());
    EXPECT_EQ(capture.lines().size(), 4u);

    capture.lines().clear();
    iwgfx_SetOpenGLOutput(1);
    Feedback on = Capture([&] { brep.Draw(); });
    iwgfx_SetOpenGLOutput(0);
    ASSERT_EQ(capture.lines().size(), 4u) << "the receiver still gets every polyline once";
    size_t k = 0;
    for (const Polyline& line : capture.lines()) {
        for (size_t i = 0; i + 1 < line.size(); ++i, ++k) {
            ASSERT_LT(k, on.segments.size());
            EXPECT_LT(on.segments[k].first.DistanceBetween(ToWindow(line[i])), 1e-3);
            EXPECT_LT(on.segments[k].second.DistanceBetween(ToWindow(line[i + 1])), 1e-3);
        }
    }
    EXPECT_EQ(k, on.segments.size());
    EXPECT_EQ(on.polygons, 0) << "patch mode draws no faces";
}

TEST(KitOpenGLOutput, ShadedModeAddsFacesToOpenGLOnly) {
    SurfacelessContext gl;
    if (!gl.ready()) {
        GTEST_SKIP() << "no surfaceless OpenGL context on this machine";
    }
    IwContext context;
    KitLists lists;
    ASSERT_EQ(iwiges_ReadIges(context, DataFile("trimmed144.igs").c_str(), nullptr, 0, nullptr, 0,
                              &lists.breps, 1, 0),
              IW_SUCCESS);
    DrawingModes modes(2, 1, 0);
    PolylineCapture capture;
    iwgfx_SetOpenGLOutput(1);
    Feedback shaded = Capture([&] { lists.breps[0]->Draw(); });
    iwgfx_SetOpenGLOutput(0);
    EXPECT_EQ(capture.lines().size(), 4u);
    EXPECT_GE(shaded.polygons, 2);
    EXPECT_EQ(shaded.segments.size(), 4u);
}
