// The client's shared state: one connection, the command cycle, the receive thread and notifications.
#ifndef QVTLINK_CLIENTENGINE_H
#define QVTLINK_CLIENTENGINE_H

#include <atomic>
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

    // Runs the receive loop on the calling thread until the connection ends, with `command` pending and the
    // engine's own destinations registered; for replaying recorded replies. Returns the command's result
    // (-1 while it was still pending) and hands over what it delivered.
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

    int Connect(const sockaddr_in& address);
    void StartReceiveThread();
    void StopConnection();
    int RunCommand(int code, const Destinations& destinations, const std::vector<std::string>& lines);
    int WaitReply();
    void Complete(uint64_t sequence, int result);
    void ReceiveLoop();
    void EndConnectionLocked();
    bool DispatchReply();
    bool DeliverLocked(bool usable);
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

    // Command state, guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable replied_;
    std::atomic<bool> signalled_{false}; // written under mutex_, also read without it
    int pending_ = QVT_CMD_NONE;
    uint64_t sequence_ = 0;
    int result_ = QVT_RESULT_OK;
    bool unusable_ = false;   // the pending reply ends with 2 at its "OK\r\n"
    bool awaitingOk_ = false; // the pending reply's data are read; only its "OK\r\n" may follow
    struct Staged {
        DefectList defects;
        ImageReply image;
        RoiReply roi;
    };
    Staged staged_; // data of the pending reply, delivered at its "OK\r\n"
    Destinations destinations_;

    // Receive-thread buffers.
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
