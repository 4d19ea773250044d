// Fetch throughput over loopback: a 500-defect list and a 1024 x 1024 12-bit image through libQvtLink,
// against a plain socket that sends the same requests and reads the same bytes, the two timed in turns
// within the same iterations. Both talk to the same server: one thread, kept off the cores the measured
// side runs on, that answers each request with the inspection system's reply, made once by the
// simulator beforehand.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fstream>
#include <sys/syscall.h>
#include <time.h>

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

// The machine's cores split in two: the measured side (this thread, and every thread it starts, such as
// libQvtLink's receive thread) keeps the lower half, the servers take the upper one. Nothing is split on
// a single core.
struct Cores {
    cpu_set_t measured;
    cpu_set_t servers;
    bool split = false;

    Cores() {
        CPU_ZERO(&measured);
        CPU_ZERO(&servers);
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
            return;
        const int half = CPU_COUNT(&allowed) / 2;
        int seen = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed))
                CPU_SET(cpu, seen++ < half ? &measured : &servers);
        }
        split = true;
    }
};

const Cores& TheCores() {
    static const Cores cores;
    return cores;
}

constexpr const char* kServerThreadName = "replay-server";

// Answers every request line with the reply the simulator gives for its command, made once. One thread
// serves every connection in turn, so that libQvtLink and the plain socket are served from the same
// core: the server's cores feed the measured ones at different speeds (this machine's virtual cores sit
// apart on the host), and a thread for each connection let each side's reply come from a core of its
// own for a whole repetition.
class ReplayServer {
public:
    explicit ReplayServer(qvtsim::Simulator& simulator) {
        const std::pair<const char*, qvtsim::Command> commands[] = {
            {"Status", qvtsim::Command::Status},
            {"Go", qvtsim::Command::Go},
            {"Stop", qvtsim::Command::Stop},
            {"Arm", qvtsim::Command::Arm},
            {"GetDefectList", qvtsim::Command::GetDefectList},
            {"GetImageROI", qvtsim::Command::GetImageROI},
            {"GetImage", qvtsim::Command::GetImage},
            {"SetImageParams", qvtsim::Command::SetImageParams},
            {"SetROIFile", qvtsim::Command::SetROIFile}};
        for (const auto& [name, command] : commands)
            replies_[name] = simulator.ReplyFor(command);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(qvtsim::Simulator::LoopbackAddress());
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("replay server cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
        // Its name tells it from libQvtLink's receive thread (ProgramThreads).
        pthread_setname_np(thread_.native_handle(), kServerThreadName);
    }
    ~ReplayServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }

private:
    struct Connection {
        int fd = -1;
        std::string pending; // received, not yet a whole line
    };

    void Serve() {
        if (TheCores().split)
            pthread_setaffinity_np(pthread_self(), sizeof(cpu_set_t), &TheCores().servers);
        std::vector<Connection> connections;
        std::vector<pollfd> watched;
        for (;;) {
            watched.assign(1, {listener_, POLLIN, 0});
            for (const Connection& connection : connections)
                watched.push_back({connection.fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (size_t i = 1; i < watched.size(); ++i) {
                if (watched[i].revents != 0 && !Answer(connections[i - 1])) {
                    ::close(connections[i - 1].fd);
                    connections[i - 1].fd = -1;
                }
            }
            std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });
            if (watched[0].revents != 0) {
                // Shut down (the destructor) when it fails.
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0)
                    break;
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                connections.push_back({fd, {}});
            }
        }
        for (const Connection& connection : connections)
            ::close(connection.fd);
    }

    // Reads what the client sent and answers its whole lines; false when the client closed.
    bool Answer(Connection& connection) const {
        char chunk[4096];
        const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        std::string& pending = connection.pending;
        pending.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            static const std::string error = "Error\r\n";
            const auto reply = replies_.find(line.substr(0, line.find(' ')));
            const std::string& out = reply != replies_.end() ? reply->second : error;
            for (size_t sent = 0; sent < out.size();) {
                const ssize_t m = ::send(connection.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (m <= 0)
                    return false;
                sent += static_cast<size_t>(m);
            }
        }
        return true;
    }

    std::map<std::string, std::string> replies_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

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

// The context switches of one thread of this process so far; 0 when it cannot be read.
long ThreadSwitches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    long switches = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            switches += std::stol(line.substr(line.find(':') + 1));
    }
    return switches;
}

// The threads of this process that carry the program's name: the servers' threads carry theirs.
std::set<pid_t> ProgramThreads() {
    const auto nameOf = [](const std::string& thread) {
        std::ifstream comm("/proc/self/task/" + thread + "/comm");
        std::string name;
        std::getline(comm, name);
        return name;
    };
    const std::string program = nameOf(std::to_string(::syscall(SYS_gettid)));
    std::set<pid_t> threads;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return threads;
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string thread = entry->d_name;
        if (thread != "." && thread != ".." && nameOf(thread) == program)
            threads.insert(static_cast<pid_t>(std::stol(thread)));
    }
    ::closedir(tasks);
    return threads;
}

struct Line {
    qvtsim::Simulator simulator;          // makes the replies
    std::unique_ptr<ReplayServer> server; // serves libQvtLink and the plain socket alike
    std::unique_ptr<RawClient> rawClient;
    size_t statusBytes = 0, listBytes = 0, imageBytes = 0;
    pid_t receiveThread = 0;

    Line() {
        Prepare(simulator);
        server = std::make_unique<ReplayServer>(simulator);
        statusBytes = simulator.ReplyFor(qvtsim::Command::Status).size();
        listBytes = simulator.ReplyFor(qvtsim::Command::GetDefectList).size();
        imageBytes = simulator.ReplyFor(qvtsim::Command::GetImage).size();
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = server->Port();
        QvtLinkSetConfig(&config);
        const std::set<pid_t> before = ProgramThreads();
        if (QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()) != 0) {
            throw std::runtime_error("QVTStartByAddr failed");
        }
        // libQvtLink's receive thread: the one the start added.
        std::vector<pid_t> added;
        for (pid_t thread : ProgramThreads())
            if (!before.count(thread))
                added.push_back(thread);
        receiveThread = added.size() == 1 ? added[0] : 0;
        rawClient = std::make_unique<RawClient>(server->Port());
    }
    ~Line() { QVTClose(); }
};

Line& TheLine() {
    static Line line;
    return line;
}

bool FetchDefectList(Line&) {
    int count = 0;
    QvtDefectRecord* list = nullptr;
    const bool ok = QVTGetDefList(&count, &list) == 0 && count == 500;
    QVTDeleteDefList(list);
    return ok;
}

bool FetchDefectListRaw(Line& line) {
    return line.rawClient->Fetch("Status\r\n", line.statusBytes) &&
           line.rawClient->Fetch("GetDefectList\r\n", line.listBytes);
}

bool FetchImage(Line&) {
    BITMAP* image = nullptr;
    const bool ok = QVTGetImage(&image) == 0 && image != nullptr && image->bmWidthBytes == 2048;
    QVTDeleteImage(image);
    return ok;
}

bool FetchImageRaw(Line& line) {
    return line.rawClient->Fetch("GetImage\r\n", line.imageBytes);
}

// Context switches of the whole process so far (the server's thread too, alike for both sides).
long ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Page faults of the calling thread so far: a destination that is new or given back to the system
// faults on its first write.
long ThreadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// CPU time of the calling thread so far, in seconds.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each iteration fetches once through libQvtLink and once through the plain socket, in turns first, each
// timed on its own: both see the same moment's load. The counters compare the median fetches, which a
// fetch that the loaded machine preempted does not move, the context switches and page faults per fetch
// and the median fetch's CPU time in this thread; the iteration's time is the pair's.
void Paired(benchmark::State& state, bool (*ours)(Line&), bool (*peer)(Line&), size_t bytes) {
    using Clock = std::chrono::steady_clock;
    Line& line = TheLine();
    std::vector<double> oursTimes, peerTimes, oursCpu, peerCpu;
    for (auto* samples : {&oursTimes, &peerTimes, &oursCpu, &peerCpu})
        samples->reserve(1 << 16);
    long oursSwitches = 0, peerSwitches = 0, oursFaults = 0, peerFaults = 0;
    const long receiverBefore = line.receiveThread ? ThreadSwitches(line.receiveThread) : 0;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool isOurs = (side == 0) == oursFirst;
            const long switchesBefore = ContextSwitches();
            const long faultsBefore = ThreadFaults();
            const double cpuBefore = ThreadCpuSeconds();
            const auto start = Clock::now();
            if (!(isOurs ? ours : peer)(line)) {
                state.SkipWithError(isOurs ? "libQvtLink fetch failed" : "raw fetch failed");
                return;
            }
            const auto end = Clock::now();
            (isOurs ? oursCpu : peerCpu).push_back(ThreadCpuSeconds() - cpuBefore);
            (isOurs ? oursFaults : peerFaults) += ThreadFaults() - faultsBefore;
            (isOurs ? oursSwitches : peerSwitches) += ContextSwitches() - switchesBefore;
            (isOurs ? oursTimes : peerTimes).push_back(std::chrono::duration<double>(end - start).count());
        }
        oursFirst = !oursFirst;
    }
    const double oursSeconds = bench_support::MedianOf(oursTimes);
    const double peerSeconds = bench_support::MedianOf(peerTimes);
    state.counters["qvtlink_us"] = oursSeconds * 1e6;
    state.counters["raw_us"] = peerSeconds * 1e6;
    state.counters["throughput_ratio"] = oursSeconds > 0 ? peerSeconds / oursSeconds : 0.0;
    const double n = static_cast<double>(state.iterations());
    state.counters["qvtlink_switches"] = static_cast<double>(oursSwitches) / n;
    // The receive thread's, over the whole loop (the plain socket's fetches included: it is libQvtLink's
    // alone).
    if (line.receiveThread)
        state.counters["receiver_switches"] =
            static_cast<double>(ThreadSwitches(line.receiveThread) - receiverBefore) / n;
    state.counters["raw_switches"] = static_cast<double>(peerSwitches) / n;
    state.counters["qvtlink_faults"] = static_cast<double>(oursFaults) / n;
    state.counters["raw_faults"] = static_cast<double>(peerFaults) / n;
    state.counters["qvtlink_cpu_us"] = bench_support::MedianOf(oursCpu) * 1e6;
    state.counters["raw_cpu_us"] = bench_support::MedianOf(peerCpu) * 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * bytes));
}

void DefectList(benchmark::State& state) {
    Paired(state, &FetchDefectList, &FetchDefectListRaw, TheLine().statusBytes + TheLine().listBytes);
}

void Image(benchmark::State& state) {
    Paired(state, &FetchImage, &FetchImageRaw, TheLine().imageBytes);
}

BENCHMARK(DefectList)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Image)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (TheCores().split)
        sched_setaffinity(0, sizeof(cpu_set_t), &TheCores().measured);
    std::printf("measured side on %d cores, servers on %d\n", CPU_COUNT(&TheCores().measured),
                CPU_COUNT(&TheCores().servers));
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    std::printf(
        "\nQvtLink throughput / raw socket throughput (raw time / QvtLink time in the same iterations)\n");
    for (const char* what : {"DefectList", "Image"}) {
        const bench_support::Median* pair = summary.Find(what);
        if (!pair || !pair->counters.count("throughput_ratio"))
            continue;
        const auto& c = pair->counters;
        char label[240];
        std::snprintf(label, sizeof label,
                      "%s (median fetch: QvtLink %.1f us, raw %.1f us; CPU %.1f us, %.1f us; switches %.1f "
                      "(receive thread %.2f), %.1f; page faults %.2f, %.2f)",
                      what, c.at("qvtlink_us"), c.at("raw_us"), c.at("qvtlink_cpu_us"), c.at("raw_cpu_us"),
                      c.at("qvtlink_switches"),
                      c.count("receiver_switches") ? c.at("receiver_switches") : -1.0, c.at("raw_switches"),
                      c.at("qvtlink_faults"), c.at("raw_faults"));
        summary.PrintValue(label, pair->counters.at("throughput_ratio"), "", bench_support::Goal::kAtLeast,
                           0.9);
    }
    return 0;
}
