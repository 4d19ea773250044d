#include "plcsim/simulator.h"

#include "plc/frames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace plcsim {

namespace {

constexpr uint32_t kEncapInvalidCommand = 0x0001;
constexpr uint8_t kCipServiceNotSupported = 0x08;

std::string Hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

} // namespace

Simulator::Simulator() {
    files_[kVehicleFile].assign(kFileWords, 0);
}

Simulator::~Simulator() {
    Stop();
}

void Simulator::Start(const std::string& bindAddress, uint16_t port) {
    if (acceptThread_.joinable())
        throw std::runtime_error("plc-sim is already running");
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("bad bind address " + bindAddress);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        const std::string why = std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        throw std::runtime_error("cannot listen on " + bindAddress + ":" + std::to_string(port) + ": " + why);
    }
    socklen_t length = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    stop_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void Simulator::Stop() {
    if (!acceptThread_.joinable())
        return;
    stop_ = true;
    {
        std::lock_guard lock(mutex_);
        stopped_.notify_all();
    }
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &byte, 1);
    acceptThread_.join();
    for (auto& c : connections_)
        c->thread.join();
    connections_.clear();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    listenFd_ = wakePipe_[0] = wakePipe_[1] = -1;
}

void Simulator::SetWord(uint16_t file, uint16_t element, int16_t value) {
    std::lock_guard lock(mutex_);
    auto& words = files_[file];
    if (words.empty())
        words.assign(kFileWords, 0);
    if (element < words.size())
        words[element] = value;
}

int16_t Simulator::Word(uint16_t file, uint16_t element) const {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(file);
    return it != files_.end() && element < it->second.size() ? it->second[element] : 0;
}

void Simulator::LoadVehicle(const Vehicle& v) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", int(v.cid));
    const std::string paint = (v.paintCode + std::string(2, '\0')).substr(0, 2);
    auto pair = [](char hi, char lo) {
        return int16_t(uint16_t(static_cast<unsigned char>(hi) << 8 | static_cast<unsigned char>(lo)));
    };
    SetWord(kVehicleFile, 1, v.bodyStyle);
    SetWord(kVehicleFile, 6, pair(paint[0], paint[1]));
    for (int i = 0; i < 4; ++i)
        SetWord(kVehicleFile, uint16_t(11 + i), pair(digits[2 * i], digits[2 * i + 1]));
}

void Simulator::ScriptVehicles(std::vector<Vehicle> vehicles) {
    if (vehicles.empty())
        return;
    LoadVehicle(vehicles.front());
    std::lock_guard lock(mutex_);
    vehicles_ = std::move(vehicles);
    nextVehicle_ = 1 % vehicles_.size();
}

void Simulator::ScriptFaults(std::vector<Fault> faults) {
    std::lock_guard lock(mutex_);
    faults_.assign(faults.begin(), faults.end());
}

void Simulator::SetReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

std::vector<Transfer> Simulator::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void Simulator::OnTransfer(std::function<void(const Transfer&)> callback) {
    std::lock_guard lock(mutex_);
    onTransfer_ = std::move(callback);
}

void Simulator::AcceptLoop() {
    while (!stop_) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            break;
        if (stop_ || (p[1].revents & POLLIN))
            break;
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Reap finished connections.
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        Connection* raw = c.get();
        c->thread = std::thread([this, raw] { Serve(raw); });
        connections_.push_back(std::move(c));
    }
}

bool Simulator::WaitDelay() {
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, delay_, [this] { return stop_.load(); });
    return !stop_;
}

void Simulator::Serve(Connection* connection) {
    const int fd = connection->fd;
    // Reads exactly n bytes; false on close, error or stop.
    auto receive = [&](uint8_t* out, size_t n) {
        size_t got = 0;
        while (got < n) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (stop_ || (p[1].revents & POLLIN))
                return false;
            const ssize_t r = ::recv(fd, out + got, n - got, 0);
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        return true;
    };
    auto send = [&](const std::vector<uint8_t>& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    };

    uint32_t session = 0;
    static std::atomic<uint32_t> nextSession{0x1000};
    for (;;) {
        uint8_t head[plc::kHeaderSize];
        if (!receive(head, sizeof head))
            break;
        plc::Header h = plc::ParseHeader(std::span<const uint8_t, plc::kHeaderSize>(head, plc::kHeaderSize));
        std::vector<uint8_t> body(h.length);
        if (!receive(body.data(), body.size()))
            break;

        if (h.command == plc::kRegisterSession) {
            bool refuse = false;
            {
                std::lock_guard lock(mutex_);
                if (!faults_.empty() && faults_.front().kind == FaultKind::RefuseSession) {
                    faults_.pop_front();
                    refuse = true;
                }
            }
            h.session = refuse ? 0 : (session = nextSession++);
            h.status = refuse ? kEncapInvalidCommand : 0;
            if (!send(plc::Frame(h, refuse ? std::vector<uint8_t>{} : body)))
                break;
        } else if (h.command == plc::kUnregisterSession) {
            break;
        } else if (h.command == plc::kSendRRData) {
            if (session == 0 || h.session != session) {
                h.status = 0x0064; // invalid session handle
                if (!send(plc::Frame(h, {})))
                    break;
                continue;
            }
            bool close = false, silent = false;
            std::vector<uint8_t> reply = Answer(body, &close, &silent);
            if (!WaitDelay() || close)
                break;
            if (!silent && !send(plc::Frame(h, reply)))
                break;
        } else {
            h.status = kEncapInvalidCommand;
            if (!send(plc::Frame(h, {})))
                break;
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    connection->done = true;
}

std::vector<uint8_t> Simulator::Answer(const std::vector<uint8_t>& body, bool* close, bool* silent) {
    const auto request = plc::ParsePcccRequestBody(body);
    plc::PcccReply reply;
    Transfer t;
    std::function<void(const Transfer&)> notify;
    {
        std::lock_guard lock(mutex_);
        notify = onTransfer_;
        if (!request) {
            reply.cipStatus = kCipServiceNotSupported;
            t.outcome = "malformed request";
        } else {
            reply.requestor = request->requestor;
            reply.tns = request->tns;
            t.write = request->function == plc::kTypedWrite;
            t.address = request->address;
            t.wordCount = request->byteCount / 2;
            if (t.write)
                t.words = request->words;
            std::optional<Fault> fault;
            if (!faults_.empty() && faults_.front().kind != FaultKind::RefuseSession) {
                fault = faults_.front();
                faults_.pop_front();
            }
            if (fault && fault->kind == FaultKind::NoAnswer) {
                *silent = true;
                t.outcome = "no answer";
            } else if (fault && fault->kind == FaultKind::CloseConnection) {
                *close = true;
                t.outcome = "connection closed";
            } else if (fault && fault->kind == FaultKind::CipStatus) {
                reply.cipStatus = fault->status;
                t.outcome = "CIP status " + Hex(fault->status);
            } else if (fault && fault->kind == FaultKind::PcccStatus) {
                reply.status = fault->status;
                reply.extStatus = fault->extStatus;
                t.outcome = "status " + Hex(fault->status) +
                            (fault->status == plc::kExtendedStatus ? " ext " + Hex(fault->extStatus) : "");
            } else if (request->command != plc::kPcccCommand ||
                       (request->function != plc::kTypedRead && request->function != plc::kTypedWrite)) {
                reply.status = plc::kStsIllegalCommand;
                t.outcome = "illegal command";
            } else {
                auto file = files_.find(request->address.file);
                const size_t first = request->address.element;
                const size_t count = size_t(t.wordCount);
                if (file == files_.end() || request->address.subElement != 0 || count == 0 ||
                    first + count > file->second.size()) {
                    reply.status = plc::kExtendedStatus;
                    reply.extStatus = plc::kExtStsBadAddress;
                    t.outcome = "bad address";
                } else if (t.write) {
                    std::copy(request->words.begin(), request->words.end(),
                              file->second.begin() + long(first));
                    t.outcome = "ok";
                } else {
                    reply.words.assign(file->second.begin() + long(first),
                                       file->second.begin() + long(first + count));
                    t.words = reply.words;
                    t.outcome = "ok";
                }
            }
        }
        log_.push_back(t);
    }
    if (request && !t.write && t.outcome == "ok" && request->address.file == kVehicleFile &&
        request->address.element == 0) {
        std::optional<Vehicle> next;
        {
            std::lock_guard lock(mutex_);
            if (!vehicles_.empty()) {
                next = vehicles_[nextVehicle_];
                nextVehicle_ = (nextVehicle_ + 1) % vehicles_.size();
            }
        }
        if (next)
            LoadVehicle(*next);
    }
    if (notify)
        notify(t);
    return plc::PcccReplyBody(reply);
}

} // namespace plcsim
