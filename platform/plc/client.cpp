#include "plc/client.h"

#include "plc/frames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plc {

namespace {

using Clock = std::chrono::steady_clock;

struct Failure {
    int16_t code;
    std::string message;
};

class Connection {
public:
    Connection(Clock::time_point deadline, const std::atomic<bool>* cancel)
        : deadline_(deadline), cancel_(cancel) {}
    ~Connection() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Open(const Endpoint& plc) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(plc.port);
        if (getaddrinfo(plc.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            throw Failure{kCannotConnect, "Unknown PLC address " + plc.host};
        sockaddr_storage address{};
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        const socklen_t length = found->ai_addrlen;
        freeaddrinfo(found);

        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            throw Failure{kCannotConnect, std::string("socket: ") + std::strerror(errno)};
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            if (errno != EINPROGRESS)
                throw Failure{kCannotConnect, "Cannot connect to " + plc.host + ": " + std::strerror(errno)};
            Wait(POLLOUT);
            int error = 0;
            socklen_t size = sizeof error;
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error)
                throw Failure{kCannotConnect, "Cannot connect to " + plc.host + ": " + std::strerror(error)};
        }
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    void Send(const std::vector<uint8_t>& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                Wait(POLLOUT);
            } else {
                throw Failure{kSessionRefused, std::string("Connection lost: ") + std::strerror(errno)};
            }
        }
    }

    // One encapsulation frame: its header and body.
    Header Receive(std::vector<uint8_t>* body) {
        uint8_t head[kHeaderSize];
        ReceiveExact(head, sizeof head);
        const Header h = ParseHeader(std::span<const uint8_t, kHeaderSize>(head, kHeaderSize));
        body->resize(h.length);
        ReceiveExact(body->data(), body->size());
        return h;
    }

private:
    void ReceiveExact(uint8_t* out, size_t size) {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd_, out + got, size - got, 0);
            if (n > 0) {
                got += size_t(n);
            } else if (n == 0) {
                throw Failure{kSessionRefused, "The PLC closed the connection"};
            } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                Wait(POLLIN);
            } else {
                throw Failure{kSessionRefused, std::string("Connection lost: ") + std::strerror(errno)};
            }
        }
    }

    void Wait(short events) {
        for (;;) {
            if (cancel_ && cancel_->load())
                throw Failure{kCancelled, "Transfer cancelled"};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0)
                throw Failure{kTimedOut, "The PLC did not answer in time"};
            pollfd p{fd_, events, 0};
            const int n = ::poll(&p, 1, int(std::min<long long>(left.count(), 50)));
            if (n > 0)
                return;
            if (n < 0 && errno != EINTR)
                throw Failure{kSessionRefused, std::string("poll: ") + std::strerror(errno)};
        }
    }

    int fd_ = -1;
    Clock::time_point deadline_;
    const std::atomic<bool>* cancel_;
};

uint16_t NextTns() {
    static std::atomic<uint16_t> tns{1};
    return tns.fetch_add(1);
}

TransferResult Run(const Endpoint& plc, PcccRequest request, int replyWords,
                   std::chrono::milliseconds timeout, const std::atomic<bool>* cancel) {
    TransferResult result;
    try {
        Connection c(Clock::now() + timeout, cancel);
        c.Open(plc);

        Header h;
        h.command = kRegisterSession;
        c.Send(Frame(h, RegisterSessionBody()));
        std::vector<uint8_t> body;
        Header reply = c.Receive(&body);
        if (reply.command != kRegisterSession || reply.status != 0 || reply.session == 0)
            throw Failure{kSessionRefused, "The PLC refused the session"};
        const uint32_t session = reply.session;

        request.tns = NextTns();
        h.command = kSendRRData;
        h.session = session;
        c.Send(Frame(h, PcccRequestBody(request)));
        reply = c.Receive(&body);
        if (reply.command != kSendRRData || reply.session != session)
            throw Failure{kBadReply, "Unexpected reply from the PLC"};
        if (reply.status != 0)
            throw Failure{kSessionRefused, "The PLC rejected the request (encapsulation status " +
                                               std::to_string(reply.status) + ")"};
        const auto answer = ParsePcccReplyBody(body);
        if (!answer)
            throw Failure{kBadReply, "Malformed reply from the PLC"};
        if (answer->cipStatus != 0)
            throw Failure{int16_t(0x2000 + answer->cipStatus),
                          "CIP error status " + std::to_string(answer->cipStatus)};
        if (answer->tns != request.tns)
            throw Failure{kBadReply, "Reply to another request"};
        if (answer->status == kExtendedStatus)
            throw Failure{int16_t(0x0F00 + answer->extStatus),
                          "PLC error status 0xF0, extended status " + std::to_string(answer->extStatus)};
        if (answer->status != 0)
            throw Failure{int16_t(answer->status), "PLC error status " + std::to_string(answer->status)};
        if (int(answer->words.size()) != replyWords)
            throw Failure{kBadReply,
                          "The PLC answered with " + std::to_string(answer->words.size()) + " words"};
        result.words = answer->words;

        h.command = kUnregisterSession;
        c.Send(Frame(h, {}));
    } catch (const Failure& f) {
        result.code = f.code;
        result.message = f.message;
        result.words.clear();
    }
    return result;
}

} // namespace

TransferResult ReadWords(const Endpoint& plc, const DataAddress& first, int count,
                         std::chrono::milliseconds timeout, const std::atomic<bool>* cancel) {
    if (count < 1 || count > kMaxWordsPerTransfer)
        return {kBadRequest, "Cannot read " + std::to_string(count) + " words in one transfer", {}};
    PcccRequest q;
    q.function = kTypedRead;
    q.address = first;
    q.byteCount = uint8_t(count * 2);
    return Run(plc, q, count, timeout, cancel);
}

TransferResult WriteWords(const Endpoint& plc, const DataAddress& first, std::span<const int16_t> words,
                          std::chrono::milliseconds timeout, const std::atomic<bool>* cancel) {
    if (words.empty() || int(words.size()) > kMaxWordsPerTransfer)
        return {kBadRequest, "Cannot write " + std::to_string(words.size()) + " words in one transfer", {}};
    PcccRequest q;
    q.function = kTypedWrite;
    q.address = first;
    q.byteCount = uint8_t(words.size() * 2);
    q.words.assign(words.begin(), words.end());
    return Run(plc, q, 0, timeout, cancel);
}

} // namespace plc
