// An inspection system of our own on TCP: speaks the line protocol of the QVT, on 127.0.0.1 or any
// address, one client at a time. Embeddable (tests, benchmarks, the line cycle) and scriptable: replies
// can be replaced per request, unsolicited lines sent at any time, and faults injected.
#ifndef QVTSIM_QVTSIMULATOR_H
#define QVTSIM_QVTSIMULATOR_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qvtsim {

enum class Command {
    Status,
    Go,
    Stop,
    Arm,
    GetDefectList,
    GetImageROI,
    GetImage,
    SetImageParams,
    SetROIFile
};

// One defect as it goes on the wire: five signed 32-bit integers.
struct RawDefect {
    int32_t x = 0, y = 0, xExtent = 0, yExtent = 0, area = 0;
};

struct StatusValues {
    uint32_t version = 3;
    int32_t init = 1;
    int32_t scanning = 0; // reported as 1 while a scan runs, whatever is set here
    int32_t runNumber = 0;
    int32_t lines = 0;
    float dpiX = 100;
    float dpiY = 100;
    float lineSpeed = 0;
    int32_t scanRate = 0;
};

// How the status block is written.
enum class StatusLayout {
    Canonical, // keys in table order, one blank after the colon
    Reversed,  // keys in reverse order
    Tight,     // no blank after the colon
    Wide       // three blanks after the colon
};

// A whole image, top row first, rows * cols * bytesPerPix bytes.
struct Image {
    uint32_t cols = 0;
    uint32_t rows = 0;
    uint32_t bytesPerPix = 1;
    std::string pixels;
};

struct RoiRegion {
    uint32_t sensor = 0, offsetX = 0, offsetY = 0, dimW = 0, dimH = 0;
    uint32_t bitsPerPix = 8, bytesPerPix = 1, bitsPerLine = 0;
};

struct ImageParams {
    uint32_t xScale = 0;
    uint32_t yScale = 0;
    int32_t sensor = 0;
    uint32_t offset = 0;
    float gain = 0;
};

// A scripted reply, used once, for the next request of its command.
struct Reply {
    enum class Kind { Normal, Error, BareOk, Raw, Drop };
    Kind kind = Kind::Normal;
    std::vector<std::string> errorText; // lines of the error reply, without CR LF
    std::string raw;                    // Raw: these bytes instead of the reply
    std::string before;                 // sent in the same write, just before the reply
    std::chrono::milliseconds delay{0}; // wait before replying
    bool closeAfter = false;            // close the connection once the reply is out

    static Reply Normal() { return {}; }
    static Reply Error(std::vector<std::string> text);
    static Reply BareOk();
    static Reply Raw(std::string bytes);
    static Reply Drop();
    // A line of `length` bytes without a line feed, longer than any client's line buffer.
    static Reply OverlongLine(size_t length = 1200);
};

// Faults applied to every request.
struct Faults {
    std::chrono::milliseconds replyDelay{0};
    unsigned dropAfterRequests = 0;     // 1: drop the connection instead of answering request 1; 0: never
    unsigned overlongAfterRequests = 0; // answer that request with an over-long line
    size_t splitChunk = 0;              // write replies in pieces of this many bytes (0: one write)
    std::chrono::milliseconds splitGap{1};
    bool mergeNotifications = false; // hold unsolicited lines back and send them with the next reply
};

class Simulator {
public:
    struct Options {
        uint16_t port = 0; // 0: an ephemeral port
        std::string bindAddress = "127.0.0.1";
    };

    Simulator();
    explicit Simulator(const Options& options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    uint16_t Port() const { return port_; }
    // 127.0.0.1 with the first octet in the most significant byte.
    static uint32_t LoopbackAddress() { return 0x7F000001u; }

    // Inspection-system state.
    void SetArmsToArm(int arms); // armed after this many "Arm" requests (default 1)
    void Disarm();               // forgets the arms received
    bool Armed() const;
    int Arms() const;
    void SetScanning(bool scanning);
    bool Scanning() const;
    void SetStatus(const StatusValues& status);
    StatusValues Status() const;
    void SetStatusLayout(StatusLayout layout);
    void SetDefects(std::vector<RawDefect> defects);
    void SetImage(Image image);
    // Region fields of the reply instead of the request's (pixels follow the reply's fields).
    void SetRoiOverride(std::optional<RoiRegion> region);

    // Scripting and faults.
    void Script(Command command, Reply reply);
    void SetFaults(const Faults& faults);

    // Unsolicited output; false when no client is connected.
    bool Send(const std::string& bytes);
    bool SendStarting() { return Send("QVTStarting\r\n"); }
    bool SendStopping() { return Send("QVTStopping\r\n"); }
    void DropConnection();

    // Serves a client already connected on fd, on the calling thread, until it closes its side or breaks
    // the protocol; fd stays the caller's. For replaying recorded requests.
    void ServeDescriptor(int fd);

    // Observation.
    bool WaitForClient(std::chrono::milliseconds timeout);
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout);
    bool WaitForDisconnect(std::chrono::milliseconds timeout);
    bool Connected() const;
    size_t Connections() const;
    std::vector<std::string> RequestLines() const; // every received line, CR LF included
    std::vector<Command> Requests() const;         // the commands received, in order
    std::string ReceivedBytes() const;
    std::optional<ImageParams> LastImageParams() const;
    std::optional<RoiRegion> LastRoiRequest() const;
    std::string LastRoiFile() const;
    void ClearLog();

    // The bytes of the unscripted reply to a command in the present state.
    std::string ReplyFor(Command command);

private:
    void Serve();
    void ServeConnection(int fd);
    bool ReadLine(int fd, std::string& buffer, std::string& line);
    bool Handle(int fd, std::string& buffer, const std::string& line);
    bool Write(int fd, const std::string& bytes);
    bool WriteRaw(int fd, const std::string& bytes);
    void Sleep(std::chrono::milliseconds duration);

    int listenFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::thread server_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> clientFd_{-1};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int armsToArm_ = 1;
    int arms_ = 0;
    bool scanning_ = false;
    StatusValues status_;
    StatusLayout layout_ = StatusLayout::Canonical;
    std::vector<RawDefect> defects_;
    Image image_;
    std::optional<RoiRegion> roiOverride_;
    std::map<Command, std::deque<Reply>> scripts_;
    Faults faults_;
    std::string heldBack_;
    bool connected_ = false;
    size_t connections_ = 0;
    unsigned requestCount_ = 0;
    std::vector<std::string> lines_;
    std::vector<Command> requests_;
    std::string received_;
    std::optional<ImageParams> imageParams_;
    std::optional<RoiRegion> roiRequest_;
    std::string roiFile_;

    std::mutex writeMutex_;
};

// The pixel value the simulator puts at (x, y) of a sensor image, masked to bitsPerPix bits.
uint16_t PatternPixel(uint32_t x, uint32_t y, uint32_t bitsPerPix);
// A whole image filled with PatternPixel (bytesPerPix 1: 8 bits; 2: 12 bits, little-endian).
Image PatternImage(uint32_t cols, uint32_t rows, uint32_t bytesPerPix);

} // namespace qvtsim

#endif
