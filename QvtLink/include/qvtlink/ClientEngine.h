// The client's shared state: one connection, the command cycle, the receive thread and notifications.
// A command's thread sends its request and reads the reply itself; the receive thread reads only what
// arrives between commands, and delivers every scan notification.
#ifndef QVTLINK_CLIENTENGINE_H
#define QVTLINK_CLIENTENGINE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvtlink/BlockingSocket.h"
#include "qvtlink/QvtLink.h"
#include "qvtlink/ReplyReaders.h"

namespace qvtlink {

QvtLinkConfig DefaultConfig();
bool ValidConfig(const QvtLinkConfig& config);

class ClientEngine {
public:
    ClientEngine();
    ~ClientEngine();
    ClientEngine(const ClientEngine&) = delete;
    ClientEngine& operator=(const ClientEngine&) = delete;

    // Settings.
    QvtLinkConfig Config() const;
    void SetConfig(const QvtLinkConfig& config);
    void SetMessageSink(QvtMessageSink sink, void* context);
    void SetWindowMessageSink(QvtWindowMessageSink sink, void* context);
    void SetWaitHook(QvtWaitHook hook, void* context);
    void SetExceptionMode(bool on) { exceptionMode_ = on; }
    int Units() const { return units_.load(); }
    bool SetUnits(int units);

    // Connection. Start* close an earlier connection (and wait for its receive thread) first.
    int StartByName(const char* host);
    int StartByAddr(uint32_t address);
    // Adopts an already connected descriptor and starts the receive thread on it.
    int StartOnDescriptor(int fd);
    int Close();
    bool IsConnected() const { return running_.load() && socket_.IsOpen(); }
    bool NeedsClose() const { return socket_.IsOpen(); }

    // Commands.
    int GetStatus(QvtStatus* status);
    int Go(bool go);
    int Arm();
    int GetDefList(int* count, QvtDefectRecord** list);
    int SetImageParams(const QvtImageParams& params);
    int GetImage(BITMAP** image);
    int GetImageRoi(QvtRoi* roi);
    int SetRoiFile(const char* path);

    char* RxBuf() { return errorText_; }

    // Notifications.
    void SetNotifyFunc(int flags, QvtNotifyFunc func, intptr_t user);
    void AddNotifyList(int flags, const QvtNotifyEntry& entry);

    // On the calling thread: reads the reply to `command` (none for QVT_CMD_NONE) into the engine's own
    // destinations, then what follows as the receive thread would, until the connection ends; for
    // replaying recorded replies. Returns the command's result (-1 without a command) and hands over
    // what it delivered.
    struct Replay {
        int result = -1;
        QvtStatus status{};
        int count = 0;
        QvtDefectRecord* list = nullptr;
        BITMAP* image = nullptr;
        QvtRoi roi{};
    };
    Replay ReplayOnDescriptor(int fd, int command, int units);

private:
    struct Destinations {
        QvtStatus* status = nullptr;
        int* count = nullptr;
        QvtDefectRecord** list = nullptr;
        DefectConversion conversion;
        BITMAP** image = nullptr;
        QvtRoi* roi = nullptr;
    };

    struct ReplyWait;
    struct SocketLease;
    // The wait hook in force and the time-outs, taken once per command.
    struct WaitSettings {
        QvtWaitHook hook = nullptr;
        void* context = nullptr;
        int replyTimeoutMs = 0;
        int ioTimeoutMs = 0;
    };
    struct Staged {
        DefectList defects;
        ImageReply image;
        RoiReply roi;
    };
    enum class LineKind { Starting, Stopping, Ok, Error, Other };
    static LineKind Classify(const char* line);

    int Connect(const sockaddr_in& address);
    // The receive thread of a socket just opened; false with errno set when it cannot run.
    bool StartReceiveThread();
    // Starts the receive thread of the socket just opened; else discards it and reports what failed.
    int StartOrDiscard(const char* what);
    void EndReceiving();
    void StopConnection();
    void EndConnection(bool shutdown);
    void Wake();
    // False when epoll refused (errno set).
    bool RegisterSocket(bool on);
    bool WatchSocket(bool on);
    bool AcquireSocket(ReplyWait& wait);
    void ReleaseSocket();
    WaitSettings CurrentWaitSettings() const;
    int RunCommand(int code, const Destinations& destinations, const std::vector<std::string>& lines);
    // Sends the lines and reads the reply on the socket this thread holds.
    int Exchange(int code, const Destinations& destinations, const std::vector<std::string>& lines,
                 ReplyWait& wait, int ioTimeoutMs);
    int ReadReply(int code, const Destinations& destinations);
    bool Deliver(int code, const Destinations& destinations, Staged& staged, bool usable);
    void HandOver(int event);
    void ReceiveLoop(uint64_t generation);
    void DeliverHandedOver(std::unique_lock<std::mutex>& lock);
    bool ReadArrivedLines(uint64_t generation);
    struct Activity {
        bool socket = false;  // the socket's events (a hang-up or an error, also while they are off)
        bool rewatch = false; // the rewatch timer ran out
    };
    Activity WaitForActivity();
    void DrainErrorText();
    void Notify(int event);
    void ShowMessage(int icon, const char* text);
    int ReportException(CBlockingSocketException* e);
    ReaderLimits Limits() const;

    CHttpBlockingSocket socket_;
    std::thread receiver_;
    std::atomic<bool> running_{false};
    std::atomic<bool> exceptionMode_{false};
    std::atomic<int> units_{QVT_UNITS_PIXELS};

    mutable std::mutex configMutex_;
    QvtLinkConfig config_;
    QvtMessageSink messageSink_ = nullptr;
    void* messageContext_ = nullptr;
    QvtWindowMessageSink windowSink_ = nullptr;
    void* windowContext_ = nullptr;
    QvtWaitHook waitHook_ = nullptr;
    void* waitContext_ = nullptr;

    // The receive thread sleeps in epollFd_ on the socket, on wakeFd_ and on rewatchFd_. A command turns the
    // socket's events off and, at its end, sets the rewatch timer; the receive thread turns the events on
    // again when the timer runs out, once no command has taken the socket for a while.
    int epollFd_ = -1;
    int wakeFd_ = -1;
    int rewatchFd_ = -1;

    // Who reads the socket, guarded by mutex_; handoff_ tells of every change.
    std::mutex mutex_;
    std::condition_variable handoff_;
    bool commandReads_ = false;           // a command's thread reads its reply
    std::thread::id commandThread_;       // that thread
    bool receiverReads_ = false;          // the receive thread reads what arrived between commands
    bool receiverAlive_ = false;          // a receive thread delivers handed-over notifications
    std::thread::id receiverThread_;      // that thread
    std::atomic<uint64_t> generation_{0}; // of the receive thread that serves the present connection
    std::vector<int> handedOver_;         // scan events a command's thread read, for the receive thread
    uint64_t handedOverCount_ = 0;
    uint64_t deliveredCount_ = 0;
    bool socketWatched_ = false;                        // the socket's events wake the receive thread
    std::chrono::steady_clock::time_point lastRelease_; // when the last command gave the socket back

    // Buffers of whoever reads the socket.
    char line_[kLineBufferSize];
    char errorText_[kLineBufferSize];

    // Notifications, guarded by notifyMutex_.
    std::mutex notifyMutex_;
    struct Slot {
        QvtNotifyFunc func = nullptr;
        intptr_t user = 0;
    };
    Slot slots_[3];
    int enabledMask_ = 0;
    std::vector<QvtNotifyEntry> lists_[3];
};

} // namespace qvtlink

#endif
