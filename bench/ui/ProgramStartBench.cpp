// The operator program started for real: from exec (posix_spawn of build/.../varnolux) to its main
// window painted on the screen, and to a 200,000-triangle .psr dropped on that window shown in its
// CAD window, against a minimal Qt program (program_start_peer) started the same way that paints one
// main window of the same size and, for the drop, reads the same file's bytes and shows a window.
// Both are found and read back from the X server the same way (a column of the window's pixels), their
// settings and files in a temporary folder. Repetitions of ours and the peer's take turns.
// Needs a display with OpenGL: xvfb-run -a -s "-screen 0 1280x1024x24"
// build/release/bench/ui/program_start_bench

#include "afx/StartupFolder.h"
#include "benchsupport/BodyMesh.h"
#include "benchsupport/Summary.h"
#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"
#include "support/XdndDrop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    test_support::TempDir home{"program-start-bench"};
    std::string psr;
    Display* display = nullptr;
    int width = 0; // of the program's main window, given to the peer
    int height = 0;
};
Setup* setup = nullptr;

// A process started with the settings and files of the benchmark's folder; ended with SIGTERM (as
// File Exit) when it goes.
class Started {
public:
    explicit Started(std::vector<std::string> args) {
        const std::string home = setup->home.Path().string();
        std::vector<std::string> env = {"HOME=" + home,
                                        "XDG_CONFIG_HOME=" + home + "/config",
                                        "XDG_DATA_HOME=" + home + "/data",
                                        "VARNOLUX_HOME=" + home,
                                        "VARNOLUX_COM_REGISTRY=" + home + "/com-classes.ini",
                                        "QT_QPA_PLATFORM=xcb"};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (std::none_of(env.begin(), env.end(),
                             [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; }))
                env.push_back(entry);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        start_ = Clock::now();
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = 0;
    }
    ~Started() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t Pid() const { return pid_; }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

private:
    pid_t pid_ = 0;
    Clock::time_point start_;
};

// A column of the window's pixels at a tenth of its width, from the X server.
std::vector<unsigned long> Column(unsigned long window) {
    std::vector<unsigned long> pixels;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(setup->display, window, &attributes) || attributes.map_state != IsViewable)
        return pixels;
    XImage* image =
        XGetImage(setup->display, window, attributes.width / 10, 0, 1, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < attributes.height; ++y)
        pixels.push_back(XGetPixel(image, 0, y) & 0xffffff);
    XDestroyImage(image);
    return pixels;
}

double Share(const std::vector<unsigned long>& pixels, const std::function<bool(unsigned long)>& is) {
    if (pixels.empty())
        return 0.0;
    return double(std::count_if(pixels.begin(), pixels.end(), is)) / double(pixels.size());
}

bool IsBlack(unsigned long p) {
    return p == 0;
}

// The CAD view's background (0, 0, 0.7).
bool IsCadBlue(unsigned long p) {
    const int r = int(p >> 16 & 0xff);
    const int g = int(p >> 8 & 0xff);
    const int b = int(p & 0xff);
    return r < 8 && g < 8 && std::abs(b - 178) < 8;
}

// The process's main window once it is on the screen and painted (its column not black), or 0.
unsigned long PaintedMainWindow(const Started& process) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        if (const unsigned long window = test_support::FindDropWindowOfProcess(setup->display, process.Pid()))
            if (Share(Column(window), IsBlack) < 0.1)
                return window;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return 0;
}

// Drops the .psr on window and waits until a tenth of its column shows the CAD view's blue.
bool PsrShown(unsigned long window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(setup->display, window, &attributes);
    if (!test_support::DropFile(setup->display, window, attributes.width / 2, attributes.height / 2,
                                setup->psr, std::chrono::seconds(60)))
        return false;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        if (Share(Column(window), IsCadBlue) > 0.1)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

std::vector<std::string> Program() {
    return {test_support::TargetFile("varnolux")};
}
std::vector<std::string> Peer() {
    return {test_support::TargetFile("program_start_peer"), std::to_string(setup->width),
            std::to_string(setup->height)};
}

void TimeToWindow(benchmark::State& state, const std::function<std::vector<std::string>()>& command) {
    for (auto _ : state) {
        Started process(command());
        if (!PaintedMainWindow(process)) {
            state.SkipWithError("no painted main window");
            return;
        }
        state.SetIterationTime(process.Seconds());
    }
}

void TimeToPsrShown(benchmark::State& state, const std::function<std::vector<std::string>()>& command) {
    for (auto _ : state) {
        Started process(command());
        const unsigned long window = PaintedMainWindow(process);
        if (!window || !PsrShown(window)) {
            state.SkipWithError("the .psr was not shown");
            return;
        }
        state.SetIterationTime(process.Seconds());
    }
}

void BM_ProgramToMainWindow(benchmark::State& state) {
    TimeToWindow(state, Program);
}
void BM_PeerToMainWindow(benchmark::State& state) {
    TimeToWindow(state, Peer);
}
void BM_ProgramToPsrShown(benchmark::State& state) {
    TimeToPsrShown(state, Program);
}
void BM_PeerToPsrRead(benchmark::State& state) {
    TimeToPsrShown(state, Peer);
}
BENCHMARK(BM_ProgramToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramToPsrShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerToPsrRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The body's .psr, and the program's main window size for the peer (from a first start, which also
// brings both programs' files into the page cache). The document that writes the .psr keeps its logs
// and reports in the benchmark's folder, not in the one it is run from.
bool Prepare(Setup& s) {
    afx::SetStartupFolder(s.home.Path().c_str());
    CVarnoluxDoc doc;
    const std::vector<float> body = bench_support::BodyMesh(200000);
    CArray<float, float>& mesh = doc.CadMeshes[0];
    mesh.SetSize(static_cast<int>(body.size()));
    std::copy(body.begin(), body.end(), mesh.GetData());
    s.psr = s.home.File("body-200k.psr");
    document::WriteDocumentFile(doc, s.psr.c_str());
    {
        Started program(Program());
        const unsigned long window = PaintedMainWindow(program);
        if (!window)
            return false;
        XWindowAttributes attributes;
        XGetWindowAttributes(s.display, window, &attributes);
        s.width = attributes.width;
        s.height = attributes.height;
    }
    Started peer(Peer());
    return PaintedMainWindow(peer) != 0;
}

} // namespace

int main(int argc, char** argv) {
    Setup s;
    s.display = XOpenDisplay(nullptr);
    if (!s.display) {
        std::fprintf(stderr, "program_start_bench: no display (run it under xvfb-run)\n");
        return 1;
    }
    XSetErrorHandler(test_support::IgnoreXError);
    setup = &s;
    if (!Prepare(s)) {
        std::fprintf(stderr, "program_start_bench: the program or its peer shows no main window\n");
        return 1;
    }
    std::printf(
        "Compared: varnolux started by posix_spawn until its %d x %d main window is painted (read back "
        "from the X server), and until a 200,000-triangle .psr (%s) dropped on it shows in its CAD "
        "window; against program_start_peer started the same way, painting a main window of the same "
        "size and reading the same file's bytes on the drop before it shows a window.\n",
        s.width, s.height, s.psr.c_str());
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    std::printf("\n");
    summary.PrintRatio("exec to main window painted, program / peer", "BM_ProgramToMainWindow",
                       "BM_PeerToMainWindow");
    summary.PrintRatio("exec to the .psr shown, program / peer", "BM_ProgramToPsrShown", "BM_PeerToPsrRead");
    XCloseDisplay(s.display);
    setup = nullptr;
    return 0;
}
