// Fetch throughput over loopback: a 500-defect list and a 1024 x 1024 12-bit image through libQvtLink,
// against a plain socket that sends the same requests to an identical simulator and reads the same bytes.
#include <arpa/inet.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"

namespace {

void Prepare(qvtsim::Simulator& sim) {
    std::vector<qvtsim::RawDefect> defects;
    for (int i = 0; i < 500; ++i) {
        defects.push_back({i * 3, i * 2, 4, 5, 20});
    }
    sim.SetDefects(defects);
    sim.SetImage(qvtsim::PatternImage(1024, 1024, 2));
}

class RawClient {
public:
    explicit RawClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(qvtsim::Simulator::LoopbackAddress());
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("raw connect failed");
        }
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        buffer_.resize(4 << 20);
    }
    ~RawClient() { ::close(fd_); }

    // Sends the request line and reads exactly `bytes` bytes of reply.
    bool Fetch(const std::string& request, size_t bytes) {
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            return false;
        }
        size_t got = 0;
        while (got < bytes) {
            ssize_t n = ::recv(fd_, buffer_.data() + got, bytes - got, 0);
            if (n <= 0) {
                return false;
            }
            got += size_t(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::vector<char> buffer_;
};

struct Line {
    qvtsim::Simulator client; // serves libQvtLink
    qvtsim::Simulator raw;    // serves the plain socket
    std::unique_ptr<RawClient> rawClient;
    size_t statusBytes = 0, listBytes = 0, imageBytes = 0;

    Line() {
        Prepare(client);
        Prepare(raw);
        statusBytes = raw.ReplyFor(qvtsim::Command::Status).size();
        listBytes = raw.ReplyFor(qvtsim::Command::GetDefectList).size();
        imageBytes = raw.ReplyFor(qvtsim::Command::GetImage).size();
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = client.Port();
        QvtLinkSetConfig(&config);
        if (QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()) != 0) {
            throw std::runtime_error("QVTStartByAddr failed");
        }
        rawClient = std::make_unique<RawClient>(raw.Port());
    }
    ~Line() { QVTClose(); }
};

Line& TheLine() {
    static Line line;
    return line;
}

void DefectList_QvtLink(benchmark::State& state) {
    Line& line = TheLine();
    for (auto _ : state) {
        int count = 0;
        QvtDefectRecord* list = nullptr;
        if (QVTGetDefList(&count, &list) != 0 || count != 500) {
            state.SkipWithError("defect list failed");
            break;
        }
        QVTDeleteDefList(list);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.statusBytes + line.listBytes));
}

void DefectList_Raw(benchmark::State& state) {
    Line& line = TheLine();
    for (auto _ : state) {
        if (!line.rawClient->Fetch("Status\r\n", line.statusBytes) ||
            !line.rawClient->Fetch("GetDefectList\r\n", line.listBytes)) {
            state.SkipWithError("raw fetch failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.statusBytes + line.listBytes));
}

void Image_QvtLink(benchmark::State& state) {
    Line& line = TheLine();
    for (auto _ : state) {
        BITMAP* image = nullptr;
        if (QVTGetImage(&image) != 0 || image == nullptr || image->bmWidthBytes != 2048) {
            state.SkipWithError("image failed");
            break;
        }
        QVTDeleteImage(image);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.imageBytes));
}

void Image_Raw(benchmark::State& state) {
    Line& line = TheLine();
    for (auto _ : state) {
        if (!line.rawClient->Fetch("GetImage\r\n", line.imageBytes)) {
            state.SkipWithError("raw fetch failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.imageBytes));
}

BENCHMARK(DefectList_QvtLink)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(DefectList_Raw)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(Image_QvtLink)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(Image_Raw)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Prints, after the table, each fetch's throughput as a fraction of the plain socket's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The median of the repetitions: the line shares the machine with whatever else runs.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Ratios() const {
        for (const char* what : {"DefectList", "Image"}) {
            auto lib = times_.find(std::string(what) + "_QvtLink");
            auto raw = times_.find(std::string(what) + "_Raw");
            if (lib != times_.end() && raw != times_.end() && lib->second > 0) {
                std::printf(
                    "%-10s QvtLink throughput / raw socket throughput (medians) = %.2f (goal >= 0.80)\n",
                    what, raw->second / lib->second);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    // Repetitions of the library and of the plain socket take turns, so that both see the same load.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Ratios();
    benchmark::Shutdown();
    return 0;
}
