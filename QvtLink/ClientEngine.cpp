#include "qvtlink/ClientEngine.h"

#include "numtext/CLocale.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <system_error>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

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

void ClientEngine::StopConnection() {
    if (receiver_.joinable()) {
        socket_.Shutdown();
        if (receiver_.get_id() == std::this_thread::get_id()) {
            receiver_.detach();
        } else {
            receiver_.join();
        }
    }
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
    StartReceiveThread();
    return QVT_RESULT_OK;
}

int ClientEngine::StartOnDescriptor(int fd) {
    StopConnection();
    socket_.Attach(fd);
    StartReceiveThread();
    return QVT_RESULT_OK;
}

void ClientEngine::StartReceiveThread() {
    socket_.ResetBuffer();
    running_ = true;
    try {
        receiver_ = std::thread(&ClientEngine::ReceiveLoop, this);
    } catch (const std::system_error&) {
        running_ = false;
        ShowMessage(QVT_MESSAGE_STOP, "ERROR:  _beginthread(QCommRcvThread)");
    }
}

int ClientEngine::Close() {
    if (!socket_.IsOpen()) {
        return ReportException(new CBlockingSocketException("Close", EBADF));
    }
    if (receiver_.joinable()) {
        socket_.Shutdown();
        if (receiver_.get_id() == std::this_thread::get_id()) {
            receiver_.detach();
        } else {
            receiver_.join();
        }
    }
    try {
        socket_.Close();
    } catch (CBlockingSocketException* e) {
        return ReportException(e);
    }
    return QVT_RESULT_OK;
}

// ---- Command cycle ----------------------------------------------------------------------------------------

int ClientEngine::RunCommand(int code, const Destinations& destinations,
                             const std::vector<std::string>& lines) {
    if (!IsConnected()) {
        return QVT_RESULT_CONNECTION;
    }
    {
        std::lock_guard lock(mutex_);
        destinations_ = destinations;
        pending_ = code;
        ++sequence_;
        unusable_ = false;
        awaitingOk_ = false;
        staged_ = Staged{};
        if (running_) {
            signalled_ = false;
        } else {
            result_ = QVT_RESULT_CONNECTION;
            signalled_ = true;
        }
    }
    const int timeoutMs = Config().ioTimeoutMs;
    try {
        for (const std::string& line : lines) {
            socket_.SendAll(line, timeoutMs);
        }
    } catch (CBlockingSocketException* e) {
        {
            std::lock_guard lock(mutex_);
            pending_ = QVT_CMD_NONE;
        }
        return ReportException(e);
    }
    return WaitReply();
}

int ClientEngine::WaitReply() {
    QvtWaitHook hook;
    void* context;
    int command;
    {
        std::lock_guard configLock(configMutex_);
        hook = waitHook_;
        context = waitContext_;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(Config().replyTimeoutMs);
    std::unique_lock lock(mutex_);
    command = pending_;
    bool replied = false;
    bool hooked = false;
    bool abandoned = false;
    if (hook == nullptr) {
        replied = replied_.wait_until(lock, deadline, [this] { return signalled_.load(); });
    } else {
        // In slices, with the hook between them and the lock released: the receive thread goes on.
        for (;;) {
            const auto slice = std::min(deadline, std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(QVT_WAIT_HOOK_INTERVAL_MS));
            replied = replied_.wait_until(lock, slice, [this] { return signalled_.load(); });
            if (replied || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            lock.unlock();
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            hooked = true;
            const bool abandon =
                hook(command, static_cast<int32_t>(std::min<long long>(waited.count(), INT32_MAX)),
                     context) != 0;
            lock.lock();
            if (abandon) {
                // What came meanwhile is still handed over; the connection ends all the same.
                replied = signalled_.load();
                abandoned = true;
                break;
            }
        }
    }
    int result = replied ? result_ : QVT_RESULT_CONNECTION;
    signalled_ = false;
    pending_ = QVT_CMD_NONE;
    awaitingOk_ = false;
    staged_ = Staged{};
    if (!replied || abandoned) {
        // The reply may still come, and nothing tells it from the next command's: the connection ends
        // (the receive thread then reports it lost; callers reconnect).
        running_ = false;
        lock.unlock();
        socket_.Shutdown();
    } else {
        lock.unlock();
    }
    if (hooked) {
        hook(command, -1, context);
    }
    return result;
}

void ClientEngine::Complete(uint64_t sequence, int result) {
    // Caller holds mutex_.
    if (pending_ != QVT_CMD_NONE && sequence_ == sequence) {
        awaitingOk_ = false;
        staged_ = Staged{};
        result_ = result;
        pending_ = QVT_CMD_NONE;
        signalled_ = true;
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
    if (!IsConnected()) {
        return QVT_RESULT_CONNECTION;
    }
    QvtStatus status{};
    int result = GetStatus(&status);
    if (result != QVT_RESULT_OK) {
        if (list != nullptr) {
            *list = nullptr;
        }
        return result;
    }
    Destinations d;
    d.count = count;
    d.list = list;
    d.conversion.dpiX = status.DPIx;
    d.conversion.dpiY = status.DPIy;
    return RunCommand(QVT_CMD_GET_DEFECT_LIST, d, {"GetDefectList\r\n"});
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

void ClientEngine::ReceiveLoop() {
    numtext::CLocaleScope cLocale; // wire texts are C-locale
    const int timeoutMs = Config().ioTimeoutMs;
    for (;;) {
        try {
            socket_.ReadHeaderLine(line_, sizeof line_, timeoutMs);
        } catch (CBlockingSocketException* e) {
            e->GetErrorMessage(line_, sizeof line_);
            e->Delete();
            // A read time-out while idle keeps the connection. One that ends a pending command ends the
            // connection too: the reply may still come and must not complete a later command.
            bool end;
            {
                std::lock_guard lock(mutex_);
                end = std::strstr(line_, "time") == nullptr || pending_ != QVT_CMD_NONE;
                if (end) {
                    EndConnectionLocked();
                } else {
                    Complete(sequence_, QVT_RESULT_CONNECTION);
                }
            }
            replied_.notify_all();
            if (!end) {
                continue;
            }
            break;
        }
        if (!running_.load()) {
            break; // given up after a reply time-out: what follows may be that reply's data
        }
        if (strcasecmp(line_, "QVTStarting\r\n") == 0) {
            Notify(QVT_NOTIFY_SCAN_STARTED);
        } else if (strcasecmp(line_, "QVTStopping\r\n") == 0) {
            Notify(QVT_NOTIFY_SCAN_COMPLETE);
        } else if (strcasecmp(line_, "OK\r\n") == 0) {
            {
                std::lock_guard lock(mutex_);
                if (pending_ != QVT_CMD_NONE) {
                    bool ok = !awaitingOk_ || DeliverLocked(!unusable_);
                    Complete(sequence_, ok ? QVT_RESULT_OK : QVT_RESULT_REPLY);
                }
                signalled_ = true;
            }
            replied_.notify_all(); // after unlocking: the waiter need not wait for the lock
        } else if (strcasecmp(line_, "Error\r\n") == 0) {
            DrainErrorText();
            {
                std::lock_guard lock(mutex_);
                Complete(sequence_, QVT_RESULT_REPLY);
                signalled_ = true;
            }
            replied_.notify_all();
        } else {
            bool keep = false;
            try {
                keep = DispatchReply();
            } catch (CBlockingSocketException* e) {
                // Cut off in the middle of a reply: what follows cannot be told apart from new lines.
                e->Delete();
            }
            if (!keep) {
                {
                    std::lock_guard lock(mutex_);
                    EndConnectionLocked();
                }
                replied_.notify_all();
                break;
            }
            // Wake the caller only when the reader completed the command: a reply that still waits for its
            // "OK\r\n" would only wake it for nothing.
            if (signalled_.load()) {
                replied_.notify_all();
            }
        }
    }
    Notify(QVT_NOTIFY_CONNECTION_LOST);
}

void ClientEngine::EndConnectionLocked() {
    // Caller holds mutex_. Not running before the waiter wakes: a command issued after the wake-up fails
    // at once instead of sending into a connection nobody reads.
    running_ = false;
    Complete(sequence_, QVT_RESULT_CONNECTION);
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

bool ClientEngine::DispatchReply() {
    int code;
    uint64_t sequence;
    Destinations d;
    {
        std::lock_guard lock(mutex_);
        if (pending_ != QVT_CMD_NONE && awaitingOk_) {
            return false; // more data where the reply's "OK\r\n" belongs
        }
        code = pending_;
        sequence = sequence_;
        d = destinations_;
    }
    const ReaderLimits limits = Limits();
    const WarningSink warn = [this](const char* text) { ShowMessage(QVT_MESSAGE_PLAIN, text); };
    // Keeps what a reader read until the reply's "OK\r\n" delivers it.
    auto stage = [&](const ReaderOutcome& outcome, auto&& keep) {
        std::lock_guard lock(mutex_);
        if (pending_ != code || sequence_ != sequence) {
            // The wait gave up: drop what was read.
            return outcome.end != ReaderEnd::FramingLost;
        }
        switch (outcome.end) {
        case ReaderEnd::FramingLost:
            DeliverLocked(false);
            return false;
        case ReaderEnd::ReplyComplete:
            Complete(sequence, DeliverLocked(false) ? QVT_RESULT_OK : QVT_RESULT_REPLY);
            return true;
        case ReaderEnd::AwaitOk:
            awaitingOk_ = true;
            unusable_ = !outcome.usable;
            if (outcome.usable) {
                keep();
            }
            return true;
        }
        return false;
    };

    switch (code) {
    case QVT_CMD_STATUS: {
        QvtStatus status{};
        ReaderOutcome o = ReadStatusReply(socket_, line_, limits, warn, status);
        std::lock_guard lock(mutex_);
        if (pending_ != code || sequence_ != sequence) {
            return o.end != ReaderEnd::FramingLost;
        }
        if (o.end == ReaderEnd::FramingLost) {
            return false;
        }
        bool usable = o.usable && d.status != nullptr;
        if (usable) {
            *d.status = status;
        }
        Complete(sequence, usable ? QVT_RESULT_OK : QVT_RESULT_REPLY);
        return true;
    }
    case QVT_CMD_GET_DEFECT_LIST: {
        DefectConversion conversion = d.conversion;
        conversion.units = units_;
        DefectList defects;
        ReaderOutcome o = ReadDefectListReply(socket_, line_, limits, conversion, defects);
        return stage(o, [&] { staged_.defects = std::move(defects); });
    }
    case QVT_CMD_GET_IMAGE: {
        ImageReply image;
        ReaderOutcome o = ReadImageReply(socket_, line_, limits, warn, image);
        return stage(o, [&] { staged_.image = std::move(image); });
    }
    case QVT_CMD_GET_IMAGE_ROI: {
        RoiReply roi;
        ReaderOutcome o = ReadRoiReply(socket_, line_, limits, warn, roi);
        return stage(o, [&] { staged_.roi = std::move(roi); });
    }
    default:
        return true; // no data reply pending: the line is dropped
    }
}

bool ClientEngine::DeliverLocked(bool usable) {
    // Caller holds mutex_; the pending command is a data command.
    const Destinations& d = destinations_;
    Staged staged = std::move(staged_);
    staged_ = Staged{};
    switch (pending_) {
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
        destinations_ = Destinations{};
        destinations_.status = &replay.status;
        destinations_.count = &replay.count;
        destinations_.list = &replay.list;
        destinations_.conversion.dpiX = 96;
        destinations_.conversion.dpiY = 72;
        destinations_.image = &replay.image;
        destinations_.roi = &replay.roi;
        pending_ = command;
        ++sequence_;
        unusable_ = false;
        awaitingOk_ = false;
        staged_ = Staged{};
        signalled_ = false;
    }
    running_ = true;
    ReceiveLoop();
    {
        std::lock_guard lock(mutex_);
        replay.result = pending_ == QVT_CMD_NONE ? result_ : -1;
        pending_ = QVT_CMD_NONE;
    }
    socket_.Discard();
    return replay;
}

} // namespace qvtlink
