// The CAD view's scene on a 200,000-triangle textured body: a redraw against a bare display-list draw of the
// same mesh in the same state (the scene's projection and view matrix, depth test, lighting, material and
// texture), the two taking turns within every iteration, and building the display list and texture against
// uploading the same arrays unprocessed, all in one surfaceless EGL context (compatibility profile). After
// the benchmarks it prints the ratios, the redraw's also for its worst repetition.

#include "document/VarnoluxDoc.h"
#include "ui/cad/CadProjection.h"
#include "ui/cad/CadScene.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSize = 800;
constexpr int kColumns = 500;
constexpr int kRows = 200; // 500 x 200 cells, two triangles each

// A surfaceless context drawing into a framebuffer object of kSize x kSize with a depth buffer.
class Context {
public:
    Context() {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay)
            return;
        display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr) ||
            !eglBindAPI(EGL_OPENGL_API))
            return;
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglChooseConfig(display_, attributes, &config, 1, &count) || count < 1)
            return;
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
        if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return;
        using GenFn = void (*)(GLsizei, GLuint*);
        using BindFn = void (*)(GLenum, GLuint);
        using StorageFn = void (*)(GLenum, GLenum, GLsizei, GLsizei);
        using RenderbufferFn = void (*)(GLenum, GLenum, GLenum, GLuint);
        const auto fn = [](const char* name) { return eglGetProcAddress(name); };
        GLuint fbo = 0;
        GLuint colour = 0;
        GLuint depth = 0;
        reinterpret_cast<GenFn>(fn("glGenFramebuffers"))(1, &fbo);
        reinterpret_cast<BindFn>(fn("glBindFramebuffer"))(0x8D40, fbo); // GL_FRAMEBUFFER
        reinterpret_cast<GenFn>(fn("glGenRenderbuffers"))(1, &colour);
        reinterpret_cast<BindFn>(fn("glBindRenderbuffer"))(0x8D41, colour); // GL_RENDERBUFFER
        reinterpret_cast<StorageFn>(fn("glRenderbufferStorage"))(0x8D41, GL_RGBA8, kSize, kSize);
        reinterpret_cast<RenderbufferFn>(fn("glFramebufferRenderbuffer"))(0x8D40, 0x8CE0, 0x8D41, colour);
        reinterpret_cast<GenFn>(fn("glGenRenderbuffers"))(1, &depth);
        reinterpret_cast<BindFn>(fn("glBindRenderbuffer"))(0x8D41, depth);
        reinterpret_cast<StorageFn>(fn("glRenderbufferStorage"))(0x8D41, 0x81A6, kSize, kSize); // DEPTH24
        reinterpret_cast<RenderbufferFn>(fn("glFramebufferRenderbuffer"))(0x8D40, 0x8D00, 0x8D41, depth);
        ready_ = true;
    }
    bool Ready() const { return ready_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    bool ready_ = false;
};

// A wavy sheet of body size, 200,000 triangles.
std::vector<float> BodyMesh() {
    std::vector<float> m;
    m.reserve(static_cast<size_t>(kColumns) * kRows * 18);
    const auto vertex = [&m](int i, int j) {
        const double x = -2250.0 + 4500.0 * i / kColumns;
        const double y = -900.0 + 1800.0 * j / kRows;
        m.push_back(static_cast<float>(x));
        m.push_back(static_cast<float>(y));
        m.push_back(static_cast<float>(40.0 * std::sin(x / 300.0) * std::cos(y / 200.0)));
    };
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            vertex(i, j);
            vertex(i + 1, j);
            vertex(i + 1, j + 1);
            vertex(i, j);
            vertex(i + 1, j + 1);
            vertex(i, j + 1);
        }
    return m;
}

struct Fixture {
    Fixture() {
        home = std::filesystem::temp_directory_path() / ("cad-scene-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        afx::SetStartupFolder(home.c_str());
        afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
        afx::SetUi(std::make_shared<afx::RecordingUiServices>());
        doc = std::make_unique<CVarnoluxDoc>();
        const std::vector<float> mesh = BodyMesh();
        doc->CadMeshes[0].SetSize(static_cast<int>(mesh.size()));
        std::copy(mesh.begin(), mesh.end(), doc->CadMeshes[0].GetData());
        delete doc->SensorBitmaps[0];
        auto* sensor = new imaging::CDib(1600, 1200, 8);
        uint8_t* bits = sensor->CreateSection();
        for (size_t i = 0; i < sensor->ImageSize(); ++i)
            bits[i] = static_cast<uint8_t>(i * 7 / 13);
        doc->SensorBitmaps[0] = sensor;
        doc->TextureStale[0] = 1;
        doc->CadViewZoom = 0.3f;
        scene = std::make_unique<ui::cad::CadScene>(*doc);
    }
    ~Fixture() {
        scene.reset();
        doc.reset();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::filesystem::path home;
    std::unique_ptr<CVarnoluxDoc> doc;
    std::unique_ptr<ui::cad::CadScene> scene;
};

Context& Gl() {
    static Context context;
    return context;
}

Fixture& Scene() {
    static Fixture fixture;
    return fixture;
}

bool Ready(benchmark::State& state) {
    if (Gl().Ready())
        return true;
    state.SkipWithError("no surfaceless OpenGL context");
    return false;
}

// The same textured, lit triangles as the scene's list with the same state, nothing else, compiled from
// plain arrays.
GLuint BareList(const CVarnoluxDoc& doc) {
    const float* v = doc.CadMeshes[0].GetData();
    const float* uv = doc.TextureCoords[0].GetData();
    const int vertices = doc.CadMeshes[0].GetSize() / 3;
    const IwVector3d& r = doc.ReferencePoint;
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glPushMatrix();
    glTranslated(r.x, r.y, r.z);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(doc.CadTextureNames[0]));
    const GLfloat modelAmbient[4] = {0.65f, 0.65f, 0.65f, 1.0f};
    const GLfloat light[4] = {0.05f, 0.05f, 0.05f, 1.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
    glLightfv(GL_LIGHT0, GL_SPECULAR, light);
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < vertices; ++i) {
        glTexCoord2fv(uv + 2 * i);
        glVertex3fv(v + 3 * i);
    }
    glEnd();
    glPopMatrix();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glEndList();
    return list;
}

// Each repetition's redraw time over its bare draw time (ratio of the medians).
std::vector<double>& RedrawRatios() {
    static std::vector<double> ratios;
    return ratios;
}

// A scene redraw and a bare draw of the same state take turns within every iteration (in turns first),
// each timed on its own, so that both meet the same moment's load; the counters compare the medians. The
// iteration's time is the pair's.
void Redraw(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    if (!Ready(state))
        return;
    Fixture& f = Scene();
    f.scene->Paint(kSize, kSize); // builds texture and list
    const GLuint list = BareList(*f.doc);
    // The scene's projection, as its paint left it, and its view matrix.
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    double view[16];
    ui::cad::ModelViewMatrix(f.scene->State(), view);
    const auto bare = [&] {
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        glLoadIdentity();
        glMultMatrixd(view);
        glCallList(list);
        glPopMatrix();
        glFinish();
    };
    std::vector<double> sceneTimes, bareTimes;
    bool sceneFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool isScene = (side == 0) == sceneFirst;
            const auto start = Clock::now();
            if (isScene)
                f.scene->Paint(kSize, kSize);
            else
                bare();
            (isScene ? sceneTimes : bareTimes)
                .push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        sceneFirst = !sceneFirst;
    }
    glDisable(GL_TEXTURE_2D);
    glDeleteLists(list, 1);
    const double scene = bench_support::MedianOf(sceneTimes);
    const double bareDraw = bench_support::MedianOf(bareTimes);
    state.counters["scene_ms"] = scene * 1e3;
    state.counters["bare_ms"] = bareDraw * 1e3;
    state.counters["ratio"] = bareDraw > 0 ? scene / bareDraw : 0.0;
    state.counters["triangles"] = f.doc->CadMeshes[0].GetSize() / 9;
    RedrawRatios().push_back(bareDraw > 0 ? scene / bareDraw : 0.0);
}

void SceneBuild(benchmark::State& state) {
    if (!Ready(state))
        return;
    Fixture& f = Scene();
    for (auto _ : state) {
        f.scene->ReleaseGLResources(false);
        f.doc->TextureStale[0] = 1;
        f.scene->DrawScene();
        glFinish();
    }
}

void BareUpload(benchmark::State& state) {
    if (!Ready(state))
        return;
    Fixture& f = Scene();
    f.scene->Paint(kSize, kSize);
    const imaging::CDib* texture = f.doc->TextureBitmap;
    for (auto _ : state) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, 1, texture->Width(), texture->Height(), 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, texture->Bits());
        const GLuint list = BareList(*f.doc);
        glCallList(list);
        glFinish();
        glDeleteLists(list, 1);
        glDeleteTextures(1, &name);
    }
}

} // namespace

// A fixed count: every run of it is a repetition (no trial runs among the ratios).
BENCHMARK(Redraw)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(SceneBuild)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BareUpload)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    std::printf("\nratios of the median times per operation (above 1: the first is slower)\n");
    if (const bench_support::Median* redraw = summary.Find("Redraw");
        redraw && redraw->counters.count("ratio")) {
        char label[128];
        std::snprintf(label, sizeof label, "scene redraw / bare display-list draw (%.1f ms / %.1f ms)",
                      redraw->counters.at("scene_ms"), redraw->counters.at("bare_ms"));
        summary.PrintValue(label, redraw->counters.at("ratio"), "", bench_support::Goal::kAtMost, 1.2);
    }
    const std::vector<double>& ratios = RedrawRatios();
    if (!ratios.empty()) {
        const auto above = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 1.2; });
        summary.PrintValue("the same, worst of " + std::to_string(ratios.size()) + " repetitions (" +
                               std::to_string(above) + " above 1.2)",
                           *std::max_element(ratios.begin(), ratios.end()), "", bench_support::Goal::kAtMost,
                           1.2);
    }
    summary.PrintRatio("scene texture and list build / bare upload and compile", "SceneBuild", "BareUpload");
    return 0;
}
