// Blocking IPv4 TCP socket whose every wait is bounded, and a buffered reader of CR LF lines and
// exact-length blocks. Failures throw CBlockingSocketException pointers.
#ifndef QVTLINK_BLOCKINGSOCKET_H
#define QVTLINK_BLOCKINGSOCKET_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include "qvtlink/BlockingSocketException.h"

// Bounds the blocking receives of one exchange: none waits past the deadline, and with a slice each
// waits at most that long, with Continue() called after every receive.
class CReceiveBound {
public:
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    int sliceMs = 0; // 0: no slices

    // False abandons the exchange: the receive throws "Receive abandoned".
    virtual bool Continue() = 0;

protected:
    ~CReceiveBound() = default;
};

class CBlockingSocket {
public:
    CBlockingSocket() = default;
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;
    virtual ~CBlockingSocket();

    void Create(int type);
    // Connects; then sets the receive and send time-out options to optionTimeoutMs.
    void Connect(const sockaddr_in& address, int optionTimeoutMs);
    void Close();   // throws "Close" when there is no socket
    void Discard(); // never throws
    // Wakes every wait on the socket (reads then see the end of the stream); the handle stays open.
    void Shutdown();

    // Bounded waits; timeoutMs 0 is an immediate poll.
    size_t Send(const void* data, size_t count, int timeoutMs);
    size_t Receive(void* buffer, size_t size, int timeoutMs);
    // How much one receive waits for: what has arrived (at least a byte), or every byte asked for, as
    // far as the time-out lets it (then what has arrived).
    enum class Fill { Arrived, All };
    // Receive into several buffers at once (at most IOV_MAX of them).
    size_t ReceiveVector(const iovec* parts, size_t count, int timeoutMs, Fill fill = Fill::Arrived);
    // Bounds every later blocking receive until reset with nullptr; a receive at the deadline throws
    // "Receive timeout" as at its own time-out.
    void SetReceiveBound(CReceiveBound* bound) { bound_ = bound; }
    size_t SendAll(const void* data, size_t count, int timeoutMs);
    size_t SendAll(std::string_view text, int timeoutMs) {
        return SendAll(text.data(), text.size(), timeoutMs);
    }

    static sockaddr_in GetHostByName(const char* host, uint16_t port);

    bool IsOpen() const { return fd_.load() >= 0; }
    int Handle() const { return fd_.load(); }
    // Takes over an already connected descriptor.
    void Attach(int fd) {
        fd_.store(fd);
        receiveTimeoutMs_ = -1;
        sendTimeoutMs_ = -1;
    }

private:
    void SetReceiveTimeout(int fd, int timeoutMs);
    size_t BoundedReceive(int fd, msghdr& message, int timeoutMs, int flags);

    std::atomic<int> fd_{-1};
    CReceiveBound* bound_ = nullptr;
    int receiveTimeoutMs_ = -1; // SO_RCVTIMEO now set on the socket; -1: unknown
    int sendTimeoutMs_ = -1;    // SO_SNDTIMEO likewise
};

class CHttpBlockingSocket : public CBlockingSocket {
public:
    // A line, CR LF included, must fit in kLineLimit bytes. The read buffer is larger so that one receive
    // also takes in the data that follows a reply's header lines.
    static constexpr size_t kLineLimit = 1000;
    static constexpr size_t kBufferSize = 16 * 1024;

    CHttpBlockingSocket();

    // Copies the next line, CR LF included, into destination (at most size - 1 bytes; the rest of a longer
    // line is dropped) and terminates it. A line longer than kLineLimit, or the end of the
    // stream, throws "ReadHeaderLine"; with timeoutMs 0 both return 0 with an empty string instead.
    size_t ReadHeaderLine(char* destination, size_t size, int timeoutMs);
    // Reads exactly count bytes, buffered ones first; returns fewer only when the peer closed. Bytes that
    // arrive together with the last ones of the block stay buffered for the next read.
    size_t ReadBlock(void* destination, size_t count, int timeoutMs);
    // Fills the parts in order, buffered bytes first, as ReadBlock would fill them one after another,
    // with fewer receives: each receive waits for all the parts it is given (up to IOV_MAX of them), so
    // the system takes in the list of parts once rather than at every arrival. A receive that reaches its
    // time-out returns what has come and the next one waits again, so a peer that stops sending in the
    // middle is noticed at most one time-out later than by receives of what has arrived. Returns the
    // bytes placed: fewer only when the peer closed.
    size_t ReadVector(const iovec* parts, size_t count, int timeoutMs);
    // Forgets buffered bytes (a new connection).
    void ResetBuffer() {
        start_ = 0;
        count_ = 0;
    }

    bool HasBuffered() const { return count_ > 0; }
    // Whether a whole line waits in the read buffer.
    bool HasLine() const;
    enum class Arrival { Received, Nothing, Ended };
    // Appends what has arrived to the read buffer without waiting. Ended: the peer closed, the socket
    // failed, or a line is longer than kLineLimit.
    Arrival ReceiveArrived();

private:
    char* Buffered() const { return buffer_.get() + start_; }
    // The line feed of the next line if it lies within the line limit, else null.
    const char* LineEnd() const;
    // The free room after the buffered bytes, moved to the front when less than a line's worth is left.
    size_t MakeRoom();
    void Consume(size_t n);

    std::unique_ptr<char[]> buffer_;
    size_t start_ = 0; // the buffered bytes are buffer_[start_, start_ + count_)
    size_t count_ = 0;
};

#endif
