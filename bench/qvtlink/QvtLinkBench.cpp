// Fetch throughput over loopback: a 500-defect list and a 1024 x 1024 12-bit image through libQvtLink,
// against a plain socket that sends the same requests to an identical simulator and reads the same bytes.
#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchsupport/Summary.h"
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

BENCHMARK(DefectList_QvtLink)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DefectList_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Image_QvtLink)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Image_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Repetitions of the library and of the plain socket take turns, so that both see the same load.
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    std::printf("\nQvtLink throughput / raw socket throughput (raw time / QvtLink time, medians)\n");
    for (const char* what : {"DefectList", "Image"})
        summary.PrintRatio(what, std::string(what) + "_Raw", std::string(what) + "_QvtLink",
                           bench_support::Goal::kAtLeast, 0.9);
    return 0;
}
