#include "qvtsim/QvtSimulator.h"

#include "numtext/CLocale.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtsim {
namespace {

constexpr size_t kMaxRequestLine = 4096;
// No sensor image is wider or higher, and no region reply larger.
constexpr uint32_t kMaxRegionSide = 16384;
constexpr uint64_t kMaxRegionBytes = uint64_t{256} << 20;

struct RequestName {
    const char* line;
    Command command;
};

constexpr RequestName kRequests[] = {
    {"Status\r\n", Command::Status},
    {"Go\r\n", Command::Go},
    {"Stop\r\n", Command::Stop},
    {"Arm\r\n", Command::Arm},
    {"GetDefectList\r\n", Command::GetDefectList},
    {"GetImageROI\r\n", Command::GetImageROI},
    {"GetImage\r\n", Command::GetImage},
    {"SetImageParams\r\n", Command::SetImageParams},
    {"SetROIFile\r\n", Command::SetROIFile},
};

// Wire texts are C-locale.
std::string Format(const char* format, auto... args) {
    numtext::CLocaleScope cLocale;
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

void PutLe32(std::string& out, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// Region lines in reply order (reversed against the request, which the client must accept).
std::string RegionLines(const RoiRegion& r) {
    return Format("BitsPerLine:  %u\r\n", r.bitsPerLine) + Format("BytesPerPix:  %u\r\n", r.bytesPerPix) +
           Format("BitsPerPix:  %u\r\n", r.bitsPerPix) + Format("DimH:  %u\r\n", r.dimH) +
           Format("DimW:  %u\r\n", r.dimW) + Format("OffsetY:  %u\r\n", r.offsetY) +
           Format("OffsetX:  %u\r\n", r.offsetX) + Format("Sensor:  %u\r\n", r.sensor);
}

void PutPixel(std::string& out, uint16_t value, uint32_t bytesPerPix) {
    out.push_back(static_cast<char>(value & 0xFF));
    for (uint32_t b = 1; b < bytesPerPix; ++b) {
        out.push_back(static_cast<char>(b == 1 ? value >> 8 : 0));
    }
}

} // namespace

uint16_t PatternPixel(uint32_t x, uint32_t y, uint32_t bitsPerPix) {
    uint32_t mask = bitsPerPix >= 16 ? 0xFFFFu : (1u << bitsPerPix) - 1u;
    return static_cast<uint16_t>((x * 7u + y * 13u + (x * y) / 5u) & mask);
}

Image PatternImage(uint32_t cols, uint32_t rows, uint32_t bytesPerPix) {
    Image image;
    image.cols = cols;
    image.rows = rows;
    image.bytesPerPix = bytesPerPix;
    const uint32_t bits = bytesPerPix == 1 ? 8 : 12;
    image.pixels.reserve(size_t{cols} * rows * bytesPerPix);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < cols; ++x) {
            PutPixel(image.pixels, PatternPixel(x, y, bits), bytesPerPix);
        }
    }
    return image;
}

Reply Reply::Error(std::vector<std::string> text) {
    Reply r;
    r.kind = Kind::Error;
    r.errorText = std::move(text);
    return r;
}

Reply Reply::BareOk() {
    Reply r;
    r.kind = Kind::BareOk;
    return r;
}

Reply Reply::Raw(std::string bytes) {
    Reply r;
    r.kind = Kind::Raw;
    r.raw = std::move(bytes);
    return r;
}

Reply Reply::Drop() {
    Reply r;
    r.kind = Kind::Drop;
    return r;
}

Reply Reply::OverlongLine(size_t length) {
    return Raw(std::string(length, 'x'));
}

Simulator::Simulator() : Simulator(Options{}) {}

Simulator::Simulator(const Options& options) : image_(PatternImage(64, 48, 1)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        throw std::runtime_error("qvt-sim: socket failed");
    }
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    if (::inet_pton(AF_INET, options.bindAddress.c_str(), &address.sin_addr) != 1) {
        ::close(listenFd_);
        throw std::runtime_error("qvt-sim: bad bind address " + options.bindAddress);
    }
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        std::string why = std::strerror(errno);
        ::close(listenFd_);
        throw std::runtime_error("qvt-sim: cannot listen on port " + std::to_string(options.port) + ": " +
                                 why);
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    server_ = std::thread(&Simulator::Serve, this);
}

Simulator::~Simulator() {
    stopping_ = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    server_.join();
    ::close(wakeFd_);
    ::close(listenFd_);
}

// ---- State ------------------------------------------------------------------------------------------------

void Simulator::SetArmsToArm(int arms) {
    std::lock_guard lock(mutex_);
    armsToArm_ = arms;
}

void Simulator::Disarm() {
    std::lock_guard lock(mutex_);
    arms_ = 0;
}

bool Simulator::Armed() const {
    std::lock_guard lock(mutex_);
    return arms_ >= armsToArm_;
}

int Simulator::Arms() const {
    std::lock_guard lock(mutex_);
    return arms_;
}

void Simulator::SetScanning(bool scanning) {
    std::lock_guard lock(mutex_);
    scanning_ = scanning;
}

bool Simulator::Scanning() const {
    std::lock_guard lock(mutex_);
    return scanning_;
}

void Simulator::SetStatus(const StatusValues& status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

StatusValues Simulator::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void Simulator::SetStatusLayout(StatusLayout layout) {
    std::lock_guard lock(mutex_);
    layout_ = layout;
}

void Simulator::SetDefects(std::vector<RawDefect> defects) {
    std::lock_guard lock(mutex_);
    defects_ = std::move(defects);
}

void Simulator::SetImage(Image image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
}

void Simulator::SetRoiOverride(std::optional<RoiRegion> region) {
    std::lock_guard lock(mutex_);
    roiOverride_ = region;
}

void Simulator::Script(Command command, Reply reply) {
    std::lock_guard lock(mutex_);
    scripts_[command].push_back(std::move(reply));
}

void Simulator::SetFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

// ---- Observation ------------------------------------------------------------------------------------------

bool Simulator::WaitForClient(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return connected_; });
}

bool Simulator::WaitForRequests(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool Simulator::WaitForDisconnect(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !connected_; });
}

bool Simulator::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

size_t Simulator::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<std::string> Simulator::RequestLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<Command> Simulator::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string Simulator::ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::optional<ImageParams> Simulator::LastImageParams() const {
    std::lock_guard lock(mutex_);
    return imageParams_;
}

std::optional<RoiRegion> Simulator::LastRoiRequest() const {
    std::lock_guard lock(mutex_);
    return roiRequest_;
}

std::string Simulator::LastRoiFile() const {
    std::lock_guard lock(mutex_);
    return roiFile_;
}

void Simulator::ClearLog() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    requests_.clear();
    received_.clear();
}

// ---- Output -----------------------------------------------------------------------------------------------

bool Simulator::Send(const std::string& bytes) {
    int fd = clientFd_.load();
    if (fd < 0) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (faults_.mergeNotifications) {
            heldBack_ += bytes;
            return true;
        }
    }
    return Write(fd, bytes);
}

void Simulator::DropConnection() {
    int fd = clientFd_.load();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

bool Simulator::WriteRaw(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool Simulator::Write(int fd, const std::string& bytes) {
    size_t chunk;
    std::chrono::milliseconds gap;
    {
        std::lock_guard lock(mutex_);
        chunk = faults_.splitChunk;
        gap = faults_.splitGap;
    }
    std::lock_guard write(writeMutex_);
    if (chunk == 0) {
        return WriteRaw(fd, bytes);
    }
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        if (!WriteRaw(fd, bytes.substr(at, chunk))) {
            return false;
        }
        std::this_thread::sleep_for(gap);
    }
    return true;
}

void Simulator::Sleep(std::chrono::milliseconds duration) {
    auto until = std::chrono::steady_clock::now() + duration;
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::min(duration, std::chrono::milliseconds(10)));
    }
}

// ---- Serving ----------------------------------------------------------------------------------------------

void Simulator::Serve() {
    while (!stopping_) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (p[1].revents != 0) {
            return;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard lock(mutex_);
            connected_ = true;
            ++connections_;
            requestCount_ = 0;
            heldBack_.clear();
        }
        clientFd_ = fd;
        changed_.notify_all();
        ServeConnection(fd);
        clientFd_ = -1;
        {
            std::lock_guard write(writeMutex_);
            ::close(fd);
        }
        {
            std::lock_guard lock(mutex_);
            connected_ = false;
        }
        changed_.notify_all();
    }
}

void Simulator::ServeDescriptor(int fd) {
    {
        std::lock_guard lock(mutex_);
        requestCount_ = 0;
        heldBack_.clear();
    }
    ServeConnection(fd);
}

void Simulator::ServeConnection(int fd) {
    std::string buffer;
    std::string line;
    while (!stopping_ && ReadLine(fd, buffer, line)) {
        if (!Handle(fd, buffer, line)) {
            return;
        }
    }
}

bool Simulator::ReadLine(int fd, std::string& buffer, std::string& line) {
    for (;;) {
        size_t lf = buffer.find('\n');
        if (lf != std::string::npos) {
            line = buffer.substr(0, lf + 1);
            buffer.erase(0, lf + 1);
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            return true;
        }
        if (buffer.size() > kMaxRequestLine) {
            return false;
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (p[1].revents != 0) {
            return false;
        }
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        buffer.append(chunk, static_cast<size_t>(n));
        std::lock_guard lock(mutex_);
        received_.append(chunk, static_cast<size_t>(n));
    }
}

bool Simulator::Handle(int fd, std::string& buffer, const std::string& line) {
    std::optional<Command> command;
    for (const RequestName& r : kRequests) {
        if (line == r.line) {
            command = r.command;
        }
    }
    if (!command) {
        return Write(fd, "Error\r\nUnknown request\r\n");
    }

    // Parameter lines of the request.
    if (*command == Command::GetImageROI) {
        RoiRegion r;
        std::string l;
        for (int i = 0; i < 8; ++i) {
            if (!ReadLine(fd, buffer, l)) {
                return false;
            }
            unsigned v = 0;
            if (std::sscanf(l.c_str(), "Sensor:  %u", &v) == 1)
                r.sensor = v;
            else if (std::sscanf(l.c_str(), "OffsetX:  %u", &v) == 1)
                r.offsetX = v;
            else if (std::sscanf(l.c_str(), "OffsetY:  %u", &v) == 1)
                r.offsetY = v;
            else if (std::sscanf(l.c_str(), "DimW:  %u", &v) == 1)
                r.dimW = v;
            else if (std::sscanf(l.c_str(), "DimH:  %u", &v) == 1)
                r.dimH = v;
            else if (std::sscanf(l.c_str(), "BitsPerPix:  %u", &v) == 1)
                r.bitsPerPix = v;
            else if (std::sscanf(l.c_str(), "BytesPerPix:  %u", &v) == 1)
                r.bytesPerPix = v;
            else if (std::sscanf(l.c_str(), "BitsPerLine:  %u", &v) == 1)
                r.bitsPerLine = v;
        }
        std::lock_guard lock(mutex_);
        roiRequest_ = r;
    } else if (*command == Command::SetImageParams) {
        ImageParams p;
        std::string l;
        numtext::CLocaleScope cLocale;
        for (int i = 0; i < 16; ++i) {
            if (!ReadLine(fd, buffer, l)) {
                return false;
            }
            if (l == "ImgParamsDone\r\n") {
                break;
            }
            std::sscanf(l.c_str(), "XScale: %u", &p.xScale);
            std::sscanf(l.c_str(), "YScale: %u", &p.yScale);
            std::sscanf(l.c_str(), "Sensor: %d", &p.sensor);
            std::sscanf(l.c_str(), "Offset: %u", &p.offset);
            std::sscanf(l.c_str(), "Gain: %f", &p.gain);
        }
        std::lock_guard lock(mutex_);
        imageParams_ = p;
    } else if (*command == Command::SetROIFile) {
        std::string l;
        if (!ReadLine(fd, buffer, l)) {
            return false;
        }
        std::string path = l.rfind("ROIFile: ", 0) == 0 ? l.substr(9) : l;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
            path.pop_back();
        }
        std::lock_guard lock(mutex_);
        roiFile_ = path;
    }

    Reply reply;
    Faults faults;
    unsigned number;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(*command);
        number = ++requestCount_;
        auto& queue = scripts_[*command];
        if (!queue.empty()) {
            reply = std::move(queue.front());
            queue.pop_front();
        }
        faults = faults_;
        switch (*command) {
        case Command::Go:
            scanning_ = true;
            break;
        case Command::Stop:
            scanning_ = false;
            break;
        case Command::Arm:
            ++arms_;
            break;
        default:
            break;
        }
    }
    changed_.notify_all();

    if (faults.dropAfterRequests != 0 && number == faults.dropAfterRequests) {
        reply = Reply::Drop();
    } else if (faults.overlongAfterRequests != 0 && number == faults.overlongAfterRequests) {
        reply = Reply::OverlongLine();
    }
    Sleep(faults.replyDelay + reply.delay);

    std::string out = reply.before;
    switch (reply.kind) {
    case Reply::Kind::Drop:
        return false;
    case Reply::Kind::Raw:
        out += reply.raw;
        break;
    case Reply::Kind::BareOk:
        out += "OK\r\n";
        break;
    case Reply::Kind::Error:
        out += "Error\r\n";
        for (const std::string& text : reply.errorText) {
            out += text + "\r\n";
        }
        break;
    case Reply::Kind::Normal:
        out += ReplyFor(*command);
        break;
    }
    {
        std::lock_guard lock(mutex_);
        out = heldBack_ + out;
        heldBack_.clear();
    }
    return Write(fd, out) && !reply.closeAfter;
}

std::string Simulator::ReplyFor(Command command) {
    std::lock_guard lock(mutex_);
    switch (command) {
    case Command::Status: {
        const StatusValues& s = status_;
        const char* gap = layout_ == StatusLayout::Tight ? "" : layout_ == StatusLayout::Wide ? "   " : " ";
        std::vector<std::string> lines = {
            Format("QVTVersion:%s%u\r\n", gap, s.version),
            Format("Init:%s%d\r\n", gap, s.init),
            Format("Scanning:%s%d\r\n", gap, scanning_ ? 1 : s.scanning),
            Format("Armed:%s%d\r\n", gap, arms_ >= armsToArm_ ? 1 : 0),
            Format("Run#:%s%d\r\n", gap, s.runNumber),
            Format("Lines:%s%d\r\n", gap, s.lines),
            Format("DPIx:%s%f\r\n", gap, static_cast<double>(s.dpiX)),
            Format("DPIy:%s%f\r\n", gap, static_cast<double>(s.dpiY)),
            Format("LineSpeed:%s%f\r\n", gap, static_cast<double>(s.lineSpeed)),
            Format("ScanRate:%s%d\r\n", gap, s.scanRate),
        };
        std::string out;
        if (layout_ == StatusLayout::Reversed) {
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                out += *it;
            }
        } else {
            for (const std::string& l : lines) {
                out += l;
            }
        }
        return out + "OK\r\n";
    }
    case Command::GetDefectList: {
        std::string out = Format("Number: %zu\r\n", defects_.size());
        out.reserve(out.size() + defects_.size() * 20 + 4);
        for (const RawDefect& d : defects_) {
            PutLe32(out, d.x);
            PutLe32(out, d.y);
            PutLe32(out, d.xExtent);
            PutLe32(out, d.yExtent);
            PutLe32(out, d.area);
        }
        return out + "OK\r\n";
    }
    case Command::GetImage: {
        std::string out = Format("Cols:  %u\r\n", image_.cols) + Format("Rows:  %u\r\n", image_.rows) +
                          Format("BytesPerPix:  %u\r\n", image_.bytesPerPix);
        out.reserve(out.size() + image_.pixels.size() + 4);
        out += image_.pixels;
        return out + "OK\r\n";
    }
    case Command::GetImageROI: {
        RoiRegion r = roiOverride_ ? *roiOverride_ : roiRequest_.value_or(RoiRegion{});
        if (r.dimW > kMaxRegionSide || r.dimH > kMaxRegionSide ||
            uint64_t{r.dimH} * r.bitsPerLine > kMaxRegionBytes) {
            return "Error\r\nRegion too large\r\n";
        }
        // A client asks for lines of the region's width; longer ones would only carry bytes nobody asked for.
        if (!roiOverride_ && r.bitsPerLine > uint64_t{r.dimW} * r.bytesPerPix) {
            return "Error\r\nRegion lines longer than its width\r\n";
        }
        std::string out = RegionLines(r);
        const size_t pixelsInRow = r.bytesPerPix == 0 ? 0 : r.bitsPerLine / r.bytesPerPix;
        for (uint32_t y = 0; y < r.dimH; ++y) {
            size_t rowStart = out.size();
            for (uint32_t x = 0; x < pixelsInRow; ++x) {
                PutPixel(out, PatternPixel(r.offsetX + x, r.offsetY + y, r.bitsPerPix), r.bytesPerPix);
            }
            out.resize(rowStart + r.bitsPerLine, '\0');
        }
        return out + "OK\r\n";
    }
    case Command::Go:
    case Command::Stop:
    case Command::Arm:
    case Command::SetImageParams:
    case Command::SetROIFile:
        return "OK\r\n";
    }
    return "OK\r\n";
}

} // namespace qvtsim
