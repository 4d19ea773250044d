// How long the window goes without handling an event while the inspection system stalls: a status query
// to an inspection system that answers after one second, and the one-second wait of the arming, each
// on the user-interface thread of the operator services. A probe thread posts an event every 5 ms to
// the user-interface thread; the longest time one of them waited to be handled is a run's figure. Every
// stall is one repetition; the goal holds for the worst wait of all of them, the median beside it. Peers
// in the same run: the same probe with the event loop idle (the floor), and the status query with no wait
// hook (the window frozen for the whole stall, as before). Offscreen platform.

#include "QtBenchmarkApp.h"

#include "ui/base/QtUiServices.h"

#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStall = std::chrono::milliseconds(1000);
constexpr auto kProbeInterval = std::chrono::milliseconds(5);

// Posts a stamped event to the user-interface thread every few milliseconds and keeps the longest
// time one waited there.
class Probe {
public:
    explicit Probe(QObject* receiver) : receiver_(receiver), thread_([this] { Run(); }) {}
    ~Probe() { Stop(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    // Stops posting, handles what is still queued, and gives the longest wait in milliseconds.
    double WorstMilliseconds() {
        Stop();
        QCoreApplication::sendPostedEvents();
        return double(worstMicroseconds_.load()) / 1000.0;
    }

private:
    void Run() {
        while (!stop_) {
            const Clock::time_point posted = Clock::now();
            QMetaObject::invokeMethod(
                receiver_,
                [this, posted] {
                    const auto waited =
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
                    long long worst = worstMicroseconds_.load();
                    while (waited > worst && !worstMicroseconds_.compare_exchange_weak(worst, waited)) {
                    }
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(kProbeInterval);
        }
    }

    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    QObject* receiver_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> worstMicroseconds_{0};
    std::thread thread_;
};

struct Line {
    std::shared_ptr<ui::base::QtUiServices> services = std::make_shared<ui::base::QtUiServices>();
    QWidget frame;
    qvtsim::Simulator qvt;

    Line() {
        afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
        afx::SetUi(services);
        services->SetMainFrame(&frame, {});
        frame.resize(640, 480);
        frame.show();
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = qvt.Port();
        QvtLinkSetConfig(&config);
        qvtsim::Faults stall;
        stall.replyDelay = kStall;
        qvt.SetFaults(stall);
    }
    ~Line() {
        QVTClose();
        services->SetMainFrame(nullptr, {});
        afx::SetUi(nullptr);
    }
    void Connect() {
        if (!QVTIsConnected() && QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()) != 0)
            std::abort();
    }
};

std::unique_ptr<Line> line;

Line& TheLine() {
    if (!line)
        line = std::make_unique<Line>();
    return *line;
}

void Report(benchmark::State& state, double worst) {
    state.counters["worst_ms"] = worst;
}

void IdleEventLoop(benchmark::State& state) {
    Line& l = TheLine();
    for (auto _ : state) {
        Probe probe(&l.frame);
        QEventLoop loop;
        QTimer::singleShot(kStall, &loop, &QEventLoop::quit);
        loop.exec();
        Report(state, probe.WorstMilliseconds());
    }
}

void StalledStatusQuery(benchmark::State& state) {
    Line& l = TheLine();
    const bool hooked = state.range(0) != 0;
    if (hooked)
        InstallQvtWaitHook();
    else
        QvtLinkSetWaitHook(nullptr, nullptr);
    for (auto _ : state) {
        l.Connect();
        Probe probe(&l.frame);
        QvtStatus status{};
        if (QVTGetStatus(&status) != QVT_RESULT_OK)
            state.SkipWithError("the status query failed");
        Report(state, probe.WorstMilliseconds());
    }
    QvtLinkSetWaitHook(nullptr, nullptr);
}

void ArmingWait(benchmark::State& state) {
    Line& l = TheLine();
    for (auto _ : state) {
        Probe probe(&l.frame);
        afx::Ui().Sleep(static_cast<unsigned>(kStall.count()));
        Report(state, probe.WorstMilliseconds());
    }
}

// The largest of the repetitions' counters, as the summary's maxima.
double Largest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

} // namespace

BENCHMARK(IdleEventLoop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->ComputeStatistics("max", Largest);
// Argument 1: with the program's wait hook; 0: without (the window frozen for the stall).
BENCHMARK(StalledStatusQuery)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->ComputeStatistics("max", Largest);
BENCHMARK(ArmingWait)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->ComputeStatistics("max", Largest);

int main(int argc, char** argv) {
    const QtBenchmarkApp qt(argv);
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 20, .interleave = true}))
        return 1;
    line.reset();
    const auto wait = [&](const char* name, bool worst) {
        const bench_support::Median* m = summary.Find(name);
        const auto& values = m == nullptr ? std::map<std::string, double>{} : worst ? m->maxima : m->counters;
        const auto found = values.find("worst_ms");
        return found != values.end() ? found->second : -1.0;
    };
    const auto repetitions = [&](const char* name) {
        const bench_support::Median* m = summary.Find(name);
        return m != nullptr ? m->repetitions : 0;
    };
    const auto print = [&](const std::string& what, const char* name, bool judged) {
        const std::string runs = " (" + std::to_string(repetitions(name)) + " runs)";
        summary.PrintValue(what + ", worst of all runs" + runs, wait(name, true), "ms",
                           judged ? bench_support::Goal::kAtMost : bench_support::Goal::kNone, 200.0);
        summary.PrintValue(what + ", median of the runs", wait(name, false), "ms");
    };
    std::printf("\nthe longest an event waited on the user-interface thread in a run\n");
    print("idle event loop", "IdleEventLoop", false);
    print("status query, inspection system stalled 1 s", "StalledStatusQuery/1", true);
    print("arming's wait of 1 s", "ArmingWait", true);
    print("status query without the wait hook (the window frozen)", "StalledStatusQuery/0", false);
    return 0;
}
