#include "qvtlink/BlockingSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <climits>

#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

[[noreturn]] void Throw(const char* operation) {
    throw new CBlockingSocketException(operation);
}
[[noreturn]] void Throw(const char* operation, int code) {
    throw new CBlockingSocketException(operation, code);
}

} // namespace

CBlockingSocket::~CBlockingSocket() {
    Discard();
}

void CBlockingSocket::Create(int type) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fd_.store(-1);
        Throw("Create");
    }
    fd_.store(fd);
    receiveTimeoutMs_ = -1;
    sendTimeoutMs_ = -1;
}

void CBlockingSocket::Connect(const sockaddr_in& address, int optionTimeoutMs) {
    int fd = fd_.load();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Throw("Connect");
    }
    if (fd >= 0) {
        timeval tv{optionTimeoutMs / 1000, (optionTimeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        receiveTimeoutMs_ = optionTimeoutMs;
        sendTimeoutMs_ = optionTimeoutMs;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // Requests go out line by line: no line may wait for the acknowledgement of the one before.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
}

void CBlockingSocket::Close() {
    int fd = fd_.load();
    if (fd < 0) {
        Throw("Close", EBADF);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        Throw("Close");
    }
    fd_.store(-1);
}

void CBlockingSocket::Discard() {
    int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
    }
}

void CBlockingSocket::Shutdown() {
    int fd = fd_.load();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

size_t CBlockingSocket::Send(const void* data, size_t count, int timeoutMs) {
    int fd = fd_.load();
    // One blocking send bounded by the socket's send time-out (set only when it changes).
    int flags = MSG_NOSIGNAL;
    if (timeoutMs == 0) {
        flags |= MSG_DONTWAIT;
    } else if (timeoutMs != sendTimeoutMs_) {
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
            Throw("Send select error");
        }
        sendTimeoutMs_ = timeoutMs;
    }
    for (;;) {
        ssize_t n = ::send(fd, data, count, flags);
        if (n >= 0) {
            return static_cast<size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            Throw("Send timeout", 0);
        }
        Throw("Send");
    }
}

size_t CBlockingSocket::Receive(void* buffer, size_t size, int timeoutMs) {
    iovec part{buffer, size};
    return ReceiveVector(&part, 1, timeoutMs);
}

size_t CBlockingSocket::ReceiveVector(const iovec* parts, size_t count, int timeoutMs, Fill fill) {
    int fd = fd_.load();
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = count;
    const int wait = fill == Fill::All ? MSG_WAITALL : 0;
    if (timeoutMs != 0 && bound_ != nullptr) {
        return BoundedReceive(fd, message, timeoutMs, wait);
    }
    // One blocking receive bounded by the socket's receive time-out (set only when it changes); a zero
    // time-out is a poll.
    int flags = wait;
    if (timeoutMs == 0) {
        flags = MSG_DONTWAIT;
    } else {
        SetReceiveTimeout(fd, timeoutMs);
    }
    for (;;) {
        ssize_t n = ::recvmsg(fd, &message, flags);
        if (n >= 0) {
            return static_cast<size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            Throw("Receive timeout", 0);
        }
        Throw("Receive");
    }
}

void CBlockingSocket::SetReceiveTimeout(int fd, int timeoutMs) {
    if (timeoutMs == receiveTimeoutMs_) {
        return;
    }
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        Throw("Receive select error");
    }
    receiveTimeoutMs_ = timeoutMs;
}

size_t CBlockingSocket::BoundedReceive(int fd, msghdr& message, int timeoutMs, int flags) {
    using Clock = std::chrono::steady_clock;
    const auto end = std::min(bound_->deadline, Clock::now() + std::chrono::milliseconds(timeoutMs));
    for (;;) {
        const auto now = Clock::now();
        if (now >= end) {
            Throw("Receive timeout", 0);
        }
        const long long left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        // Waits end early rather than late, and come from few values so that the option rarely changes:
        // the slice, else the largest power of two within the time left; an early end just waits again.
        long long wait = bound_->sliceMs > 0 ? std::min<long long>(left, bound_->sliceMs) : 1;
        if (bound_->sliceMs <= 0) {
            while (wait <= left / 2 && wait < INT_MAX / 2) {
                wait *= 2;
            }
        }
        SetReceiveTimeout(fd, static_cast<int>(wait));
        ssize_t n = ::recvmsg(fd, &message, flags);
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            Throw("Receive");
        }
        if (bound_->sliceMs > 0 && !bound_->Continue()) {
            Throw("Receive abandoned", 0);
        }
        if (n >= 0) {
            return static_cast<size_t>(n);
        }
    }
}

size_t CBlockingSocket::SendAll(const void* data, size_t count, int timeoutMs) {
    const char* p = static_cast<const char*>(data);
    size_t sent = 0;
    do {
        sent += Send(p + sent, count - sent, timeoutMs);
    } while (sent < count);
    return sent;
}

sockaddr_in CBlockingSocket::GetHostByName(const char* host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        Throw("GetHostByName", rc);
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, std::min<size_t>(sizeof address, found->ai_addrlen));
    ::freeaddrinfo(found);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    std::memset(address.sin_zero, 0, sizeof address.sin_zero);
    return address;
}

CHttpBlockingSocket::CHttpBlockingSocket() : buffer_(new char[kBufferSize]) {}

const char* CHttpBlockingSocket::LineEnd() const {
    return static_cast<const char*>(std::memchr(Buffered(), '\n', std::min(count_, kLineLimit)));
}

size_t CHttpBlockingSocket::MakeRoom() {
    if (start_ > 0 && kBufferSize - start_ - count_ < kLineLimit) {
        std::memmove(buffer_.get(), Buffered(), count_);
        start_ = 0;
    }
    return kBufferSize - start_ - count_;
}

void CHttpBlockingSocket::Consume(size_t n) {
    start_ += n;
    count_ -= n;
    if (count_ == 0) {
        start_ = 0;
    }
}

size_t CHttpBlockingSocket::ReadHeaderLine(char* destination, size_t size, int timeoutMs) {
    const char* lf = LineEnd();
    while (lf == nullptr) {
        // No line end within the limit: a longer line cannot be read (as a closed connection).
        size_t got = 0;
        if (count_ < kLineLimit) {
            const size_t room = MakeRoom();
            got = Receive(Buffered() + count_, room, timeoutMs);
        }
        if (got == 0) {
            if (timeoutMs != 0) {
                Throw("ReadHeaderLine", 0);
            }
            if (size > 0) {
                destination[0] = '\0';
            }
            return 0;
        }
        count_ += got;
        lf = LineEnd();
    }
    size_t line = static_cast<size_t>(lf - Buffered()) + 1;
    size_t n = size == 0 ? 0 : std::min(line, size - 1);
    std::memcpy(destination, Buffered(), n);
    if (size > 0) {
        destination[n] = '\0';
    }
    Consume(line);
    return n;
}

bool CHttpBlockingSocket::HasLine() const {
    return LineEnd() != nullptr;
}

CHttpBlockingSocket::Arrival CHttpBlockingSocket::ReceiveArrived() {
    if (count_ >= kLineLimit && LineEnd() == nullptr) {
        return Arrival::Ended; // a line longer than the limit
    }
    for (;;) {
        const size_t room = MakeRoom();
        ssize_t n = ::recv(Handle(), Buffered() + count_, room, MSG_DONTWAIT);
        if (n > 0) {
            count_ += static_cast<size_t>(n);
            return Arrival::Received;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Arrival::Nothing : Arrival::Ended;
    }
}

size_t CHttpBlockingSocket::ReadBlock(void* destination, size_t count, int timeoutMs) {
    char* out = static_cast<char*>(destination);
    if (count_ >= count) {
        std::memcpy(out, Buffered(), count);
        Consume(count);
        return count;
    }
    size_t placed = count_;
    std::memcpy(out, Buffered(), count_);
    ResetBuffer();
    // What arrived after the block (the next line, as a rule) comes along into the read buffer with the
    // block's last bytes, which spares the next line a receive of its own.
    while (placed < count) {
        const size_t rest = count - placed;
        const iovec parts[2] = {{out + placed, rest}, {buffer_.get(), kBufferSize}};
        size_t got = ReceiveVector(parts, 2, timeoutMs);
        if (got == 0) {
            break;
        }
        if (got > rest) {
            count_ = got - rest;
            got = rest;
        }
        placed += got;
    }
    return placed;
}

size_t CHttpBlockingSocket::ReadVector(const iovec* parts, size_t count, int timeoutMs) {
    static constexpr size_t kMaxParts = IOV_MAX < 1024 ? IOV_MAX : 1024;
    std::vector<iovec> rest(parts, parts + count);
    size_t at = 0;
    size_t placed = 0;
    // Consumes n bytes from the front of the remaining parts.
    auto advance = [&](size_t n) {
        while (n > 0 && at < rest.size()) {
            size_t take = std::min(n, rest[at].iov_len);
            rest[at].iov_base = static_cast<char*>(rest[at].iov_base) + take;
            rest[at].iov_len -= take;
            n -= take;
            if (rest[at].iov_len == 0) {
                ++at;
            }
        }
    };
    auto skipEmpty = [&] {
        while (at < rest.size() && rest[at].iov_len == 0) {
            ++at;
        }
    };
    skipEmpty();
    while (count_ > 0 && at < rest.size()) {
        size_t n = std::min(count_, rest[at].iov_len);
        std::memcpy(rest[at].iov_base, Buffered(), n);
        Consume(n);
        placed += n;
        advance(n);
        skipEmpty();
    }
    while (at < rest.size()) {
        size_t got =
            ReceiveVector(rest.data() + at, std::min(rest.size() - at, kMaxParts), timeoutMs, Fill::All);
        if (got == 0) {
            break;
        }
        placed += got;
        advance(got);
        skipEmpty();
    }
    return placed;
}
