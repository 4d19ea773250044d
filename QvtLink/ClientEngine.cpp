#include "qvtlink/ClientEngine.h"

#include "numtext/CLocale.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <strings.h>
#include <system_error>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace qvtlink {
namespace {

std::string Printf(const char* format, auto... args) {
    char text[kLineBufferSize];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

int SlotIndex(int bit) {
    return bit == QVT_NOTIFY_SCAN_STARTED ? 0 : bit == QVT_NOTIFY_SCAN_COMPLETE ? 1 : 2;
}
constexpr int kEventBits[3] = {QVT_NOTIFY_SCAN_STARTED, QVT_NOTIFY_SCAN_COMPLETE, QVT_NOTIFY_CONNECTION_LOST};

// Tags of the receive thread's epoll events.
constexpr uint32_t kSocketTag = 0;
constexpr uint32_t kWakeTag = 1;
constexpr uint32_t kRewatchTag = 2;

// How long after a command the socket's events stay off: commands in a burst (a scan's status, list and
// images) then take the socket without telling the kernel; data that arrives meanwhile waits in the socket.
constexpr std::chrono::milliseconds kRewatchDelay{10};
constexpr itimerspec kRewatchTimer{{0, 0}, {0, std::chrono::nanoseconds(kRewatchDelay).count()}};

void DefaultMessageSink(int, const char* text, void*) {
    std::fputs("QvtLink: ", stderr);
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

} // namespace

QvtLinkConfig DefaultConfig() {
    QvtLinkConfig c{};
    c.port = 70;
    c.ioTimeoutMs = 1000000;
    c.replyTimeoutMs = 1000000;
    c.socketOptionTimeoutMs = 1000;
    c.maxDefects = 1000000;
    c.maxImageBytes = uint64_t{256} << 20;
    return c;
}

bool ValidConfig(const QvtLinkConfig& c) {
    return c.port != 0 && c.ioTimeoutMs > 0 && c.replyTimeoutMs > 0 && c.socketOptionTimeoutMs >= 0 &&
           c.maxDefects > 0 && c.maxDefects <= 100000000 && c.maxImageBytes > 0 &&
           c.maxImageBytes <= (uint64_t{1} << 40);
}

ClientEngine::ClientEngine() : config_(DefaultConfig()) {
    line_[0] = '\0';
    errorText_[0] = '\0';
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    rewatchFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (epollFd_ >= 0 && wakeFd_ >= 0 && rewatchFd_ >= 0) {
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.u32 = kWakeTag;
        epoll_event rewatch{};
        rewatch.events = EPOLLIN;
        rewatch.data.u32 = kRewatchTag;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0 ||
            ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, rewatchFd_, &rewatch) != 0) {
            // Without its wake-ups the receive thread cannot be ended: every connect fails instead.
            ::close(epollFd_);
            epollFd_ = -1;
        }
    }
}

ClientEngine::~ClientEngine() {
    {
        std::lock_guard lock(notifyMutex_);
        for (auto& slot : slots_) {
            slot = Slot{};
        }
        for (auto& list : lists_) {
            list.clear();
        }
    }
    StopConnection();
    if (epollFd_ >= 0) {
        ::close(epollFd_);
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
    if (rewatchFd_ >= 0) {
        ::close(rewatchFd_);
    }
}

QvtLinkConfig ClientEngine::Config() const {
    std::lock_guard lock(configMutex_);
    return config_;
}

void ClientEngine::SetConfig(const QvtLinkConfig& config) {
    std::lock_guard lock(configMutex_);
    config_ = config;
}

void ClientEngine::SetMessageSink(QvtMessageSink sink, void* context) {
    std::lock_guard lock(configMutex_);
    messageSink_ = sink;
    messageContext_ = context;
}

void ClientEngine::SetWindowMessageSink(QvtWindowMessageSink sink, void* context) {
    std::lock_guard lock(configMutex_);
    windowSink_ = sink;
    windowContext_ = context;
}

void ClientEngine::SetWaitHook(QvtWaitHook hook, void* context) {
    std::lock_guard lock(configMutex_);
    waitHook_ = hook;
    waitContext_ = context;
}

bool ClientEngine::SetUnits(int units) {
    if (units < QVT_UNITS_PIXELS || units > QVT_UNITS_MILLIMETRES) {
        return false;
    }
    units_ = units;
    return true;
}

ReaderLimits ClientEngine::Limits() const {
    QvtLinkConfig c = Config();
    ReaderLimits limits;
    limits.timeoutMs = c.ioTimeoutMs;
    limits.maxDefects = c.maxDefects;
    limits.maxImageBytes = c.maxImageBytes;
    return limits;
}

void ClientEngine::ShowMessage(int icon, const char* text) {
    QvtMessageSink sink;
    void* context;
    {
        std::lock_guard lock(configMutex_);
        sink = messageSink_ ? messageSink_ : DefaultMessageSink;
        context = messageContext_;
    }
    sink(icon, text, context);
}

int ClientEngine::ReportException(CBlockingSocketException* e) {
    char text[kLineBufferSize];
    e->GetErrorMessage(text, sizeof text);
    if (exceptionMode_) {
        throw e;
    }
    e->Delete();
    return QVT_RESULT_CONNECTION;
}

// ---- Connection -------------------------------------------------------------------------------------------

void ClientEngine::EndReceiving() {
    if (receiver_.joinable()) {
        socket_.Shutdown();
        Wake();
        if (receiver_.get_id() == std::this_thread::get_id()) {
            receiver_.detach();
        } else {
            receiver_.join();
        }
    }
    std::unique_lock lock(mutex_);
    // A command still at the socket fails at once on the shut socket; its descriptor stays until it has.
    // (Not from a receive-thread callback: a command may wait there for a notification to be delivered.)
    if (commandThread_ != std::this_thread::get_id() && receiverThread_ != std::this_thread::get_id()) {
        handoff_.wait(lock, [this] { return !commandReads_; });
    }
    RegisterSocket(false);
}

void ClientEngine::StopConnection() {
    EndReceiving();
    socket_.Discard();
}

int ClientEngine::StartByName(const char* host) {
    StopConnection();
    sockaddr_in address{};
    try {
        if (host == nullptr) {
            throw new CBlockingSocketException("GetHostByName", EAI_NONAME);
        }
        address = CBlockingSocket::GetHostByName(host, Config().port);
    } catch (CBlockingSocketException* e) {
        return ReportException(e);
    }
    return Connect(address);
}

int ClientEngine::StartByAddr(uint32_t hostOrderAddress) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Config().port);
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return Connect(address);
}

int ClientEngine::Connect(const sockaddr_in& address) {
    StopConnection();
    try {
        socket_.Create(SOCK_STREAM);
        socket_.Connect(address, Config().socketOptionTimeoutMs);
    } catch (CBlockingSocketException* e) {
        socket_.Discard();
        return ReportException(e);
    }
    return StartOrDiscard("connect");
}

int ClientEngine::StartOnDescriptor(int fd) {
    StopConnection();
    socket_.Attach(fd);
    return StartOrDiscard("attach");
}

int ClientEngine::StartOrDiscard(const char* what) {
    if (StartReceiveThread()) {
        return QVT_RESULT_OK;
    }
    const int error = errno;
    socket_.Discard();
    return ReportException(new CBlockingSocketException(what, error));
}

bool ClientEngine::StartReceiveThread() {
    socket_.ResetBuffer();
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (epollFd_ < 0 || wakeFd_ < 0 || rewatchFd_ < 0) {
            errno = EBADF;
            return false;
        }
        running_ = true;
        receiverAlive_ = true;
        generation = ++generation_;
        if (!RegisterSocket(true)) {
            running_ = false;
            receiverAlive_ = false;
            return false;
        }
    }
    try {
        receiver_ = std::thread(&ClientEngine::ReceiveLoop, this, generation);
    } catch (const std::system_error& e) {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
            receiverAlive_ = false;
            RegisterSocket(false);
        }
        ShowMessage(QVT_MESSAGE_STOP, "ERROR:  _beginthread(QCommRcvThread)");
        errno = e.code().value();
        return false;
    }
    return true;
}

int ClientEngine::Close() {
    if (!socket_.IsOpen()) {
        return ReportException(new CBlockingSocketException("Close", EBADF));
    }
    EndReceiving();
    try {
        socket_.Close();
    } catch (CBlockingSocketException* e) {
        return ReportException(e);
    }
    return QVT_RESULT_OK;
}

void ClientEngine::EndConnection(bool shutdown) {
    {
        // Not running before anyone learns of the end: a command issued afterwards fails at once instead
        // of sending into a connection nobody reads.
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    if (shutdown) {
        socket_.Shutdown();
    }
    Wake();
    handoff_.notify_all();
}

void ClientEngine::Wake() {
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

bool ClientEngine::RegisterSocket(bool on) {
    // Caller holds mutex_. The connection's socket is in the receive thread's epoll set from the start of
    // the connection to its end; a command's hold only turns its events off and on (WatchSocket), which
    // costs the kernel far less than taking it out and putting it back.
    const int fd = socket_.Handle();
    if (epollFd_ < 0 || fd < 0) {
        errno = EBADF;
        return !on;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u32 = kSocketTag;
    // Taking it out cannot fail in a way that matters: the socket is closed next.
    if (::epoll_ctl(epollFd_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event) != 0 && on) {
        return false;
    }
    socketWatched_ = on;
    return true;
}

bool ClientEngine::WatchSocket(bool on) {
    // Caller holds mutex_. Turned off, only a hang-up or an error (which epoll always reports) still wakes
    // the receive thread; it then waits for the command to end.
    const int fd = socket_.Handle();
    if (epollFd_ < 0 || fd < 0 || socketWatched_ == on) {
        return true;
    }
    epoll_event event{};
    event.events = on ? EPOLLIN | EPOLLRDHUP : 0;
    event.data.u32 = kSocketTag;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &event) != 0) {
        return false;
    }
    socketWatched_ = on;
    return true;
}

// ---- Command cycle ----------------------------------------------------------------------------------------

// The wait for one reply: its deadline, and the wait hook every QVT_WAIT_HOOK_INTERVAL_MS or so.
struct ClientEngine::ReplyWait final : CReceiveBound {
    ReplyWait(int command_, QvtWaitHook hook_, void* context_, int timeoutMs_)
        : command(command_), hook(hook_), context(context_), timeoutMs(timeoutMs_),
          start(std::chrono::steady_clock::now()), lastCall(start) {
        sliceMs = hook != nullptr ? QVT_WAIT_HOOK_INTERVAL_MS : 0;
        Restart();
    }
    ~ReplyWait() {
        if (hooked) {
            hook(command, -1, context);
        }
    }
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;

    void Restart() { deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs); }

    bool Continue() override {
        const auto now = std::chrono::steady_clock::now();
        if (hook == nullptr || now - lastCall < std::chrono::milliseconds(sliceMs)) {
            return true;
        }
        lastCall = now;
        hooked = true;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        return hook(command, static_cast<int32_t>(std::min<long long>(waited, INT32_MAX)), context) == 0;
    }

    const int command;
    const QvtWaitHook hook;
    void* const context;
    const int timeoutMs;
    const std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastCall;
    bool hooked = false;
};

bool ClientEngine::AcquireSocket(ReplyWait& wait) {
    std::unique_lock lock(mutex_);
    if (commandReads_ && commandThread_ == std::this_thread::get_id()) {
        return false; // a command from the wait hook
    }
    // Between commands the receive thread may be reading what arrived; another thread's command holds
    // the socket until its reply is read.
    const auto free = [this] { return !running_ || (!commandReads_ && !receiverReads_); };
    while (!free()) {
        const auto slice = wait.sliceMs > 0
                               ? std::min(wait.deadline, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(wait.sliceMs))
                               : wait.deadline;
        if (handoff_.wait_until(lock, slice, free)) {
            break;
        }
        lock.unlock();
        const bool goOn = std::chrono::steady_clock::now() < wait.deadline && wait.Continue();
        if (!goOn) {
            EndConnection(true); // as at the reply time-out
            return false;
        }
        lock.lock();
    }
    if (!running_) {
        return false;
    }
    // The reply wakes only this thread (already off when a command ran just before).
    if (!WatchSocket(false)) {
        // The receive thread would read the reply too: the connection ends, as at a reply time-out.
        lock.unlock();
        EndConnection(true);
        return false;
    }
    commandReads_ = true;
    commandThread_ = std::this_thread::get_id();
    return true;
}

void ClientEngine::ReleaseSocket() {
    {
        std::lock_guard lock(mutex_);
        commandReads_ = false;
        commandThread_ = {};
        if (running_) {
            lastRelease_ = std::chrono::steady_clock::now();
            // The receive thread watches the socket again once no command has taken it for kRewatchDelay:
            // every command puts the timer off, so that a burst of commands does not wake that thread.
            // Lines that came with the reply's end are read now.
            if (::timerfd_settime(rewatchFd_, 0, &kRewatchTimer, nullptr) != 0 && !WatchSocket(true)) {
                // Neither the timer nor the socket would wake the receive thread for what arrives.
                running_ = false;
                socket_.Shutdown();
            }
            if (socket_.HasBuffered() || !running_) {
                Wake();
            }
        }
    }
    handoff_.notify_all();
}

ClientEngine::WaitSettings ClientEngine::CurrentWaitSettings() const {
    WaitSettings settings;
    {
        std::lock_guard configLock(configMutex_);
        settings.hook = waitHook_;
        settings.context = waitContext_;
    }
    const QvtLinkConfig config = Config();
    settings.replyTimeoutMs = config.replyTimeoutMs;
    settings.ioTimeoutMs = config.ioTimeoutMs;
    return settings;
}

struct ClientEngine::SocketLease {
    explicit SocketLease(ClientEngine& holder) : engine(holder) {}
    SocketLease(const SocketLease&) = delete;
    SocketLease& operator=(const SocketLease&) = delete;
    ~SocketLease() { engine.ReleaseSocket(); }
    ClientEngine& engine;
};

int ClientEngine::RunCommand(int code, const Destinations& destinations,
                             const std::vector<std::string>& lines) {
    if (!IsConnected()) {
        return QVT_RESULT_CONNECTION;
    }
    const WaitSettings settings = CurrentWaitSettings();
    ReplyWait wait(code, settings.hook, settings.context, settings.replyTimeoutMs);
    if (!AcquireSocket(wait)) {
        return QVT_RESULT_CONNECTION;
    }
    const SocketLease lease(*this);
    return Exchange(code, destinations, lines, wait, settings.ioTimeoutMs);
}

int ClientEngine::Exchange(int code, const Destinations& destinations, const std::vector<std::string>& lines,
                           ReplyWait& wait, int ioTimeoutMs) {
    try {
        for (const std::string& line : lines) {
            socket_.SendAll(line, ioTimeoutMs);
        }
    } catch (CBlockingSocketException* e) {
        return ReportException(e);
    }
    wait.Restart();
    socket_.SetReceiveBound(&wait);
    const int result = ReadReply(code, destinations);
    socket_.SetReceiveBound(nullptr);
    return result;
}

ClientEngine::LineKind ClientEngine::Classify(const char* line) {
    if (strcasecmp(line, "QVTStarting\r\n") == 0) {
        return LineKind::Starting;
    }
    if (strcasecmp(line, "QVTStopping\r\n") == 0) {
        return LineKind::Stopping;
    }
    if (strcasecmp(line, "OK\r\n") == 0) {
        return LineKind::Ok;
    }
    if (strcasecmp(line, "Error\r\n") == 0) {
        return LineKind::Error;
    }
    return LineKind::Other;
}

int ClientEngine::ReadReply(int code, const Destinations& d) {
    numtext::CLocaleScope cLocale; // wire texts are C-locale
    const ReaderLimits limits = Limits();
    const WarningSink warn = [this](const char* text) { ShowMessage(QVT_MESSAGE_PLAIN, text); };
    Staged staged;
    bool awaitingOk = false; // the data are read; only the reply's "OK\r\n" may follow
    bool usable = true;
    for (;;) {
        ReaderOutcome outcome{ReaderEnd::FramingLost, false};
        try {
            socket_.ReadHeaderLine(line_, sizeof line_, limits.timeoutMs);
            switch (Classify(line_)) {
            case LineKind::Starting:
                HandOver(QVT_NOTIFY_SCAN_STARTED);
                continue;
            case LineKind::Stopping:
                HandOver(QVT_NOTIFY_SCAN_COMPLETE);
                continue;
            case LineKind::Ok:
                return !awaitingOk || Deliver(code, d, staged, usable) ? QVT_RESULT_OK : QVT_RESULT_REPLY;
            case LineKind::Error:
                DrainErrorText();
                return QVT_RESULT_REPLY;
            case LineKind::Other:
                break;
            }
            if (awaitingOk) {
                EndConnection(false); // more data where the reply's "OK\r\n" belongs
                return QVT_RESULT_CONNECTION;
            }
            switch (code) {
            case QVT_CMD_STATUS: {
                QvtStatus status{};
                outcome = ReadStatusReply(socket_, line_, limits, warn, status);
                if (outcome.end != ReaderEnd::FramingLost) {
                    const bool taken = outcome.usable && d.status != nullptr;
                    if (taken) {
                        *d.status = status;
                    }
                    return taken ? QVT_RESULT_OK : QVT_RESULT_REPLY;
                }
                break;
            }
            case QVT_CMD_GET_DEFECT_LIST: {
                DefectConversion conversion = d.conversion;
                conversion.units = units_;
                outcome = ReadDefectListReply(socket_, line_, limits, conversion, staged.defects);
                break;
            }
            case QVT_CMD_GET_IMAGE:
                outcome = ReadImageReply(socket_, line_, limits, warn, staged.image);
                break;
            case QVT_CMD_GET_IMAGE_ROI:
                outcome = ReadRoiReply(socket_, line_, limits, warn, staged.roi);
                break;
            default:
                continue; // no data reply pending: the line is dropped
            }
        } catch (CBlockingSocketException* e) {
            // Timed out, abandoned, closed or cut off in the middle of the reply: the reply may still come,
            // and nothing tells it from the next command's. The connection ends (callers reconnect).
            e->Delete();
            EndConnection(true);
            return QVT_RESULT_CONNECTION;
        }
        switch (outcome.end) {
        case ReaderEnd::FramingLost:
            Deliver(code, d, staged, false);
            EndConnection(false);
            return QVT_RESULT_CONNECTION;
        case ReaderEnd::ReplyComplete:
            return Deliver(code, d, staged, false) ? QVT_RESULT_OK : QVT_RESULT_REPLY;
        case ReaderEnd::AwaitOk:
            awaitingOk = true;
            usable = outcome.usable;
            break;
        }
    }
}

bool ClientEngine::Deliver(int code, const Destinations& d, Staged& staged, bool usable) {
    switch (code) {
    case QVT_CMD_GET_DEFECT_LIST: {
        if (!usable || d.count == nullptr || d.list == nullptr) {
            return false;
        }
        if (staged.defects.count > 0) {
            *d.list = staged.defects.records.release();
        }
        *d.count = static_cast<int>(staged.defects.count);
        return true;
    }
    case QVT_CMD_GET_IMAGE: {
        if (d.image == nullptr) {
            return usable; // read and discarded
        }
        *d.image = nullptr;
        if (!usable) {
            return false;
        }
        auto* bitmap = new (std::nothrow) BITMAP{};
        if (bitmap == nullptr) {
            return false;
        }
        const ImageReply& image = staged.image;
        bitmap->bmType = 0;
        bitmap->bmWidth = static_cast<int32_t>(image.cols);
        bitmap->bmHeight = static_cast<int32_t>(image.rows);
        bitmap->bmWidthBytes = static_cast<int32_t>(image.stride);
        bitmap->bmPlanes = 1;
        bitmap->bmBitsPixel = static_cast<uint16_t>(8 * image.bytesPerPix);
        bitmap->bmBits = staged.image.bits.release();
        *d.image = bitmap;
        return true;
    }
    case QVT_CMD_GET_IMAGE_ROI: {
        if (!usable || d.roi == nullptr) {
            return false;
        }
        *d.roi = staged.roi.fields;
        d.roi->Pixels = staged.roi.pixels.release();
        return true;
    }
    default:
        return usable;
    }
}

void ClientEngine::HandOver(int event) {
    std::unique_lock lock(mutex_);
    if (!receiverAlive_ || receiverThread_ == std::this_thread::get_id()) {
        lock.unlock();
        Notify(event);
        return;
    }
    // Notifications come from the receive thread, and before the command that read them returns.
    handedOver_.push_back(event);
    const uint64_t ticket = ++handedOverCount_;
    Wake();
    handoff_.notify_all();
    handoff_.wait(lock, [&] { return deliveredCount_ >= ticket; });
}

void ClientEngine::DrainErrorText() {
    size_t length = 0;
    errorText_[0] = '\0';
    for (;;) {
        size_t room = sizeof errorText_ - length;
        if (room <= 1) {
            break;
        }
        size_t n = 0;
        try {
            n = socket_.ReadHeaderLine(errorText_ + length, room, 0);
        } catch (CBlockingSocketException* e) {
            e->Delete(); // nothing more at hand
            break;
        }
        if (n == 0) {
            break;
        }
        length += n;
    }
}

int ClientEngine::GetStatus(QvtStatus* status) {
    Destinations d;
    d.status = status;
    return RunCommand(QVT_CMD_STATUS, d, {"Status\r\n"});
}

int ClientEngine::Go(bool go) {
    return go ? RunCommand(QVT_CMD_GO, {}, {"Go\r\n"}) : RunCommand(QVT_CMD_STOP, {}, {"Stop\r\n"});
}

int ClientEngine::Arm() {
    return RunCommand(QVT_CMD_ARM, {}, {"Arm\r\n"});
}

int ClientEngine::GetDefList(int* count, QvtDefectRecord** list) {
    const auto fail = [list](int result) {
        if (list != nullptr) {
            *list = nullptr;
        }
        return result;
    };
    if (!IsConnected()) {
        return QVT_RESULT_CONNECTION;
    }
    // The status (its resolutions convert the list) and the list are read in one hold of the socket: the
    // receive thread does not take it in between.
    const WaitSettings settings = CurrentWaitSettings();
    std::optional<ReplyWait> statusWait;
    std::optional<ReplyWait> listWait;
    statusWait.emplace(QVT_CMD_STATUS, settings.hook, settings.context, settings.replyTimeoutMs);
    if (!AcquireSocket(*statusWait)) {
        return fail(QVT_RESULT_CONNECTION);
    }
    const SocketLease lease(*this);
    QvtStatus status{};
    Destinations statusDestination;
    statusDestination.status = &status;
    const int result =
        Exchange(QVT_CMD_STATUS, statusDestination, {"Status\r\n"}, *statusWait, settings.ioTimeoutMs);
    statusWait.reset(); // the status's wait ends before the list's begins
    if (result != QVT_RESULT_OK) {
        return fail(result);
    }
    if (!running_.load()) {
        return QVT_RESULT_CONNECTION; // ended from another thread meanwhile
    }
    Destinations d;
    d.count = count;
    d.list = list;
    d.conversion.dpiX = status.DPIx;
    d.conversion.dpiY = status.DPIy;
    listWait.emplace(QVT_CMD_GET_DEFECT_LIST, settings.hook, settings.context, settings.replyTimeoutMs);
    return Exchange(QVT_CMD_GET_DEFECT_LIST, d, {"GetDefectList\r\n"}, *listWait, settings.ioTimeoutMs);
}

int ClientEngine::SetImageParams(const QvtImageParams& p) {
    numtext::CLocaleScope cLocale; // wire texts are C-locale
    return RunCommand(QVT_CMD_SET_IMAGE_PARAMS, {},
                      {"SetImageParams\r\n", Printf("XScale: %u\r\n", p.XScale),
                       Printf("YScale: %u\r\n", p.YScale), Printf("Sensor: %d\r\n", p.Sensor),
                       Printf("Offset: %u\r\n", p.Offset),
                       Printf("Gain: %f\r\n", static_cast<double>(p.Gain)), "ImgParamsDone\r\n"});
}

int ClientEngine::GetImage(BITMAP** image) {
    Destinations d;
    d.image = image;
    return RunCommand(QVT_CMD_GET_IMAGE, d, {"GetImage\r\n"});
}

int ClientEngine::GetImageRoi(QvtRoi* roi) {
    if (!IsConnected() || roi == nullptr || (roi->BitsPerPix != 8 && roi->BitsPerPix != 12)) {
        return QVT_RESULT_CONNECTION;
    }
    const uint32_t bytesPerPix = roi->BitsPerPix == 8 ? 1 : 2;
    const uint64_t lineBytes = uint64_t{bytesPerPix} * roi->DimW;
    if (lineBytes > UINT32_MAX) {
        return QVT_RESULT_CONNECTION;
    }
    roi->BytesPerPix = bytesPerPix;
    roi->BitsPerLine = static_cast<uint32_t>(lineBytes);
    Destinations d;
    d.roi = roi;
    return RunCommand(
        QVT_CMD_GET_IMAGE_ROI, d,
        {"GetImageROI\r\n", Printf("Sensor:  %u\r\n", roi->Sensor), Printf("OffsetX:  %u\r\n", roi->OffsetX),
         Printf("OffsetY:  %u\r\n", roi->OffsetY), Printf("DimW:  %u\r\n", roi->DimW),
         Printf("DimH:  %u\r\n", roi->DimH), Printf("BitsPerPix:  %u\r\n", roi->BitsPerPix),
         Printf("BytesPerPix:  %u\r\n", roi->BytesPerPix), Printf("BitsPerLine:  %u\r\n", roi->BitsPerLine)});
}

int ClientEngine::SetRoiFile(const char* path) {
    std::string line = "ROIFile: ";
    line += path != nullptr ? path : "";
    line += "\r\n";
    return RunCommand(QVT_CMD_SET_ROI_FILE, {}, {"SetROIFile\r\n", line});
}

// ---- Receive thread ---------------------------------------------------------------------------------------

void ClientEngine::ReceiveLoop(uint64_t generation) {
    numtext::CLocaleScope cLocale; // wire texts are C-locale
    std::unique_lock lock(mutex_);
    receiverThread_ = std::this_thread::get_id();
    Activity woken{};
    for (;;) {
        DeliverHandedOver(lock);
        if (generation_ != generation) {
            lock.unlock();
            Notify(QVT_NOTIFY_CONNECTION_LOST); // replaced from one of its own callbacks
            return;
        }
        if (!running_) {
            break; // given up after a reply time-out: what follows may be that reply's data
        }
        if (commandReads_ && woken.socket) {
            // A hang-up or an error, which epoll reports while the command holds the socket as well: the
            // command meets it; this thread waits for its end instead of waking again and again.
            handoff_.wait(lock, [this] { return !commandReads_ || !handedOver_.empty() || !running_; });
            woken = {};
            continue;
        }
        if (!commandReads_) {
            // Level-triggered: what arrived meanwhile wakes this thread at once.
            if (woken.rewatch && std::chrono::steady_clock::now() - lastRelease_ >= kRewatchDelay &&
                !WatchSocket(true)) {
                // Nothing would wake this thread for what arrives: the connection ends.
                running_ = false;
                continue;
            }
            receiverReads_ = true;
            lock.unlock();
            const bool keep = ReadArrivedLines(generation);
            lock.lock();
            receiverReads_ = false;
            handoff_.notify_all();
            if (generation_ != generation) {
                continue;
            }
            if (!keep) {
                running_ = false;
                continue;
            }
        }
        // A timer that ran out during a long command sleeps again: the command's end sets it anew.
        lock.unlock();
        woken = WaitForActivity();
        lock.lock();
    }
    receiverAlive_ = false;
    DeliverHandedOver(lock);
    lock.unlock();
    Notify(QVT_NOTIFY_CONNECTION_LOST);
}

void ClientEngine::DeliverHandedOver(std::unique_lock<std::mutex>& lock) {
    while (!handedOver_.empty()) {
        std::vector<int> events;
        events.swap(handedOver_);
        lock.unlock();
        for (int event : events) {
            Notify(event);
        }
        lock.lock();
        deliveredCount_ += events.size();
        handoff_.notify_all();
    }
}

bool ClientEngine::ReadArrivedLines(uint64_t generation) {
    // Between commands only scan lines mean something; "OK", an error reply and other lines are read and
    // dropped (a reply that came after its command gave up). Partial lines wait in the buffer.
    for (;;) {
        if (!socket_.HasLine()) {
            switch (socket_.ReceiveArrived()) {
            case CHttpBlockingSocket::Arrival::Received:
                continue;
            case CHttpBlockingSocket::Arrival::Nothing:
                return true;
            case CHttpBlockingSocket::Arrival::Ended:
                return false;
            }
        }
        socket_.ReadHeaderLine(line_, sizeof line_, 0);
        if (!running_.load() || generation_.load() != generation) {
            return false; // ended, or replaced from a callback
        }
        switch (Classify(line_)) {
        case LineKind::Starting:
            Notify(QVT_NOTIFY_SCAN_STARTED);
            break;
        case LineKind::Stopping:
            Notify(QVT_NOTIFY_SCAN_COMPLETE);
            break;
        case LineKind::Error:
            DrainErrorText();
            break;
        case LineKind::Ok:
        case LineKind::Other:
            break;
        }
    }
}

ClientEngine::Activity ClientEngine::WaitForActivity() {
    // Sleeps until something arrives on the watched socket (or it hangs up), Wake() or the rewatch timer.
    epoll_event events[3];
    const int n = ::epoll_wait(epollFd_, events, 3, -1);
    Activity woken;
    for (int i = 0; i < n; ++i) {
        uint64_t count;
        if (events[i].data.u32 == kWakeTag) {
            [[maybe_unused]] ssize_t got = ::read(wakeFd_, &count, sizeof count);
        } else if (events[i].data.u32 == kRewatchTag) {
            woken.rewatch = ::read(rewatchFd_, &count, sizeof count) == sizeof count;
        } else {
            woken.socket = true;
        }
    }
    return woken;
}

// ---- Notifications ----------------------------------------------------------------------------------------

void ClientEngine::SetNotifyFunc(int flags, QvtNotifyFunc func, intptr_t user) {
    std::lock_guard lock(notifyMutex_);
    enabledMask_ |= flags;
    for (int bit : kEventBits) {
        if (flags & bit) {
            slots_[SlotIndex(bit)] = Slot{func, user};
        }
    }
}

void ClientEngine::AddNotifyList(int flags, const QvtNotifyEntry& entry) {
    std::lock_guard lock(notifyMutex_);
    for (int bit : kEventBits) {
        if (flags & bit) {
            lists_[SlotIndex(bit)].push_back(entry);
        }
    }
}

void ClientEngine::Notify(int event) {
    std::vector<QvtNotifyEntry> entries;
    Slot slot;
    bool enabled;
    {
        std::lock_guard lock(notifyMutex_);
        entries = lists_[SlotIndex(event)];
        slot = slots_[SlotIndex(event)];
        enabled = (enabledMask_ & event) != 0;
    }
    QvtWindowMessageSink sink;
    void* context;
    {
        std::lock_guard lock(configMutex_);
        sink = windowSink_;
        context = windowContext_;
    }
    if (sink != nullptr) {
        for (const QvtNotifyEntry& entry : entries) {
            sink(&entry, context);
        }
    }
    if (slot.func != nullptr && enabled) {
        slot.func(event, slot.user);
    }
}

// ---- Replay -----------------------------------------------------------------------------------------------

ClientEngine::Replay ClientEngine::ReplayOnDescriptor(int fd, int command, int units) {
    StopConnection();
    Replay replay;
    socket_.Attach(fd);
    socket_.ResetBuffer();
    units_ = units;
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        receiverAlive_ = false; // notifications are delivered on this thread
    }
    Destinations d;
    d.status = &replay.status;
    d.count = &replay.count;
    d.list = &replay.list;
    d.conversion.dpiX = 96;
    d.conversion.dpiY = 72;
    d.image = &replay.image;
    d.roi = &replay.roi;
    const QvtLinkConfig config = Config();
    if (command != QVT_CMD_NONE) {
        ReplyWait wait(command, nullptr, nullptr, config.replyTimeoutMs);
        socket_.SetReceiveBound(&wait);
        replay.result = ReadReply(command, d);
        socket_.SetReceiveBound(nullptr);
    }
    {
        numtext::CLocaleScope cLocale;
        while (running_.load() && ReadArrivedLines(generation_.load())) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, config.ioTimeoutMs) < 0 && errno != EINTR) {
                break;
            }
        }
    }
    running_ = false;
    Notify(QVT_NOTIFY_CONNECTION_LOST);
    socket_.Discard();
    return replay;
}

} // namespace qvtlink
