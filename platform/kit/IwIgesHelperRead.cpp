#include "IwIgesHelperRead.h"
#include "IwIgesTranslator.h"
#include "IwReportRouting.h"
#include "kit/IwBrepData.h"
#include "kit/IwGfx.h"
#include "kit/IwIges.h"
#include "kit/IwStatus.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A message between this process and the helper: its kind, the length of its body (8 bytes, this machine's
// order), the body.
constexpr char kRequest = 'Q';    // a read asked of the helper; the first message of each read
constexpr char kText = 'T';       // a debug-print text
constexpr char kResult = 'R';     // the read's outcome; the helper waits for the next request
constexpr char kLastResult = 'L'; // the read's outcome; the helper ends after it
constexpr size_t kHeader = 1 + sizeof(uint64_t);
constexpr uint64_t kLongestRequest = 1 << 20;

bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        // A peer that is gone is a failed write, not a SIGPIPE.
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool SendMessage(int fd, char kind, std::string_view body) {
    char header[kHeader];
    header[0] = kind;
    const uint64_t size = body.size();
    std::memcpy(header + 1, &size, sizeof size);
    return WriteAll(fd, header, sizeof header) && WriteAll(fd, body.data(), body.size());
}

template <typename T>
void Put(std::ostream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::ostream& out, const std::string& text) {
    Put<uint64_t>(out, text.size());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

template <typename T>
bool Get(std::istream& in, T& value) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

bool GetText(std::istream& in, std::string& text, uint64_t left) {
    uint64_t size = 0;
    if (!Get(in, size) || size > left) {
        return false;
    }
    text.resize(size);
    return static_cast<bool>(in.read(text.data(), static_cast<std::streamsize>(size)));
}

// A read asked of the helper: whether this process has a debug-print receiver, its working folder (for a
// relative file name) and the file.
struct Request {
    bool texts = false;
    std::string folder;
    std::string path;
};

std::string EncodeRequest(const Request& request) {
    std::ostringstream out(std::ios::binary);
    Put<uint8_t>(out, static_cast<uint8_t>(request.texts ? 1 : 0));
    PutText(out, request.folder);
    PutText(out, request.path);
    return std::move(out).str();
}

bool DecodeRequest(const std::string& body, Request& request) {
    std::istringstream in(body, std::ios::binary);
    uint8_t texts = 0;
    if (!Get(in, texts) || !GetText(in, request.folder, body.size()) ||
        !GetText(in, request.path, body.size())) {
        return false;
    }
    request.texts = texts != 0;
    return true;
}

// ---- The helper process ----

// The helper's end of the socket.
int g_helperSocket = -1;

// The helper's only way out: no exit handlers, no destructors of the program's objects, no buffers flushed
// twice.
[[noreturn]] void EndHelper(int code) {
    ::_exit(code);
}

void Send(char kind, std::string_view body) {
    if (!SendMessage(g_helperSocket, kind, body)) {
        EndHelper(2); // the program is gone or gave up
    }
}

void SendText(char* text, void*) {
    Send(kText, text);
}

// The helper's address space in bytes.
uint64_t AddressSpace() {
    unsigned long long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Bounds the address space at what the helper holds at its start (the whole program's mappings) plus the
// translations' allowance.
void BoundAddressSpace(uint64_t held, uint64_t allowance) {
    rlimit limit{};
    if (held == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) {
        return;
    }
    const uint64_t wanted = held + std::min<uint64_t>(allowance, UINT64_MAX - held);
    if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max = wanted;
        ::setrlimit(RLIMIT_AS, &limit);
    }
}

// Closes every descriptor from first on but keep.
void CloseFrom(int first, int keep) {
    bool closed = (keep <= first ||
                   ::close_range(static_cast<unsigned>(first), static_cast<unsigned>(keep - 1), 0) == 0) &&
                  ::close_range(static_cast<unsigned>(std::max(keep + 1, first)), ~0U, 0) == 0;
    if (closed) {
        return;
    }
    // A kernel without close_range: the descriptors the process has open.
    std::vector<int> open;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        const int listing = ::dirfd(fds);
        while (const dirent* entry = ::readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd >= first && fd != keep && fd != listing) {
                open.push_back(fd);
            }
        }
        ::closedir(fds);
    } else {
        for (int fd = first; fd < static_cast<int>(std::min<long>(::sysconf(_SC_OPEN_MAX), 1 << 16)); ++fd) {
            if (fd != keep) {
                open.push_back(fd);
            }
        }
    }
    for (const int fd : open) {
        ::close(fd);
    }
}

// The helper keeps no descriptor of the program but its standard output and error (where a report of a
// fault of its own goes): not the database file, the network connections nor the display connection, whose
// peers must see the program close them. Its standard input reads nothing. Returns the socket's descriptor.
int KeepOnlyOwnDescriptors(int socket) {
    const int kept = ::fcntl(socket, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (kept < 0 || null < 0) {
        EndHelper(2);
    }
    ::dup2(null, STDIN_FILENO);
    if (socket == STDOUT_FILENO || socket == STDERR_FILENO) {
        ::dup2(null, socket);
    }
    CloseFrom(3, kept);
    return kept;
}

// The helper ends on the signals that end any program (a Ctrl+C in the terminal ends it with the program),
// with none of the program's handlers and no core file.
void ResetSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            std::signal(signal, SIG_DFL);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

// The read's outcome: status, report, last error report, surfaces and breps.
std::string ReadAndEncode(const Request& request) {
    iwgfx_SetDebugPrintCallBack(request.texts ? &SendText : nullptr, nullptr);
    iwos_ClearLastErrorMessage();
    IwContext context;
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    IwIgesReport report;
    const IwStatus status =
        iwiges_ReadIges(context, request.path.c_str(), nullptr, 1, &surfaces, 1, &breps, 1, 0, &report);
    std::ostringstream out(std::ios::binary);
    Put<int64_t>(out, status);
    Put<int32_t>(out, report.facesFound);
    Put<int32_t>(out, report.facesRead);
    PutText(out, report.reason);
    PutText(out, iwos_GetLastErrorMessage());
    Put<uint64_t>(out, report.notices.size());
    for (const std::string& notice : report.notices) {
        PutText(out, notice);
    }
    bool written = true;
    Put<uint64_t>(out, static_cast<uint64_t>(surfaces.GetSize()));
    for (const IwSurface* surface : surfaces) {
        written = written && IwBrepData::WriteSurfaceToFile(surface, out, IwFileType_Binary) == IW_SUCCESS;
    }
    Put<uint64_t>(out, static_cast<uint64_t>(breps.GetSize()));
    for (const IwBrep* brep : breps) {
        // The translation gives its breps no attributes: the stream of the first version holds them whole.
        IwBrepData data(context, 1);
        written = written && data.FromBrep(*brep) == IW_SUCCESS &&
                  data.WriteToStream(out, IwFileType_Binary) == IW_SUCCESS;
    }
    DeleteAll(surfaces);
    DeleteAll(breps);
    if (!written || !out) {
        EndHelper(3);
    }
    iwgfx_SetDebugPrintCallBack(nullptr, nullptr);
    return std::move(out).str();
}

// The helper: serves one read after another until the program closes its end. Its address space is bounded
// for its lifetime at its size at the start plus the allowance; a helper whose translations have grown it by
// more than half the allowance ends after its read, so that every read has at least half of it.
[[noreturn]] void RunHelper(int socket, pid_t program, uint64_t allowance) {
    try {
        // Ends with the thread that started it (a crash of the program included).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program) {
            EndHelper(2);
        }
        ResetSignals();
        g_helperSocket = KeepOnlyOwnDescriptors(socket);
        const uint64_t start = AddressSpace();
        BoundAddressSpace(start, allowance);
        std::string folder;
        for (;;) {
            char header[kHeader];
            if (!ReadAll(g_helperSocket, header, sizeof header)) {
                EndHelper(0);
            }
            uint64_t size = 0;
            std::memcpy(&size, header + 1, sizeof size);
            Request request;
            std::string body(std::min(size, kLongestRequest), '\0');
            if (header[0] != kRequest || size > kLongestRequest ||
                !ReadAll(g_helperSocket, body.data(), size) || !DecodeRequest(body, request)) {
                EndHelper(2);
            }
            if (request.folder != folder &&
                (request.folder.empty() || ::chdir(request.folder.c_str()) == 0)) {
                folder = request.folder;
            }
            const std::string result = ReadAndEncode(request);
            const uint64_t now = AddressSpace();
            const bool retire = now > start && now - start > allowance / 2;
            Send(retire ? kLastResult : kResult, result);
            if (retire) {
                EndHelper(0);
            }
        }
    } catch (...) {
        EndHelper(3);
    }
}

// ---- This process's side ----

// What came from the helper so far in this read.
struct Messages {
    std::string bytes;
    size_t next = 0;                   // the first message not yet handled
    size_t result = std::string::npos; // where the result's body starts
    uint64_t resultSize = 0;
    bool last = false; // the helper ends after this result
    void Handle() {
        while (result == std::string::npos && bytes.size() - next >= kHeader) {
            uint64_t size = 0;
            std::memcpy(&size, bytes.data() + next + 1, sizeof size);
            if (bytes.size() - next - kHeader < size) {
                return;
            }
            const size_t body = next + kHeader;
            if (bytes[next] == kText) {
                iwgfx_DebugPrint(std::string(bytes, body, size).c_str());
            } else if (bytes[next] == kResult || bytes[next] == kLastResult) {
                result = body;
                resultSize = size;
                last = bytes[next] == kLastResult;
            }
            next = body + size;
        }
    }
};

// Reports a refusal as the read does: the kit's error report names the file, the report keeps the reason.
IwStatus Refuse(IwStatus status, int line, const std::string& reason, const std::string& path,
                IwIgesReport& report) {
    iwos_ErrorMessage(status, __FILE__, line, (path.empty() ? reason : reason + ": " + path).c_str());
    report.reason = reason;
    return status;
}

enum class Ending { Answered, Closed, TimedOut, Lost };

// Reads the helper's messages until its result, its end or the time is up, handing on the texts.
Ending Collect(int socket, double seconds, Messages& messages) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e7) : 1e7));
    constexpr size_t kChunk = 1 << 18;
    while (messages.result == std::string::npos) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return Ending::TimedOut;
        }
        pollfd ready{socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (polled < 0 && errno != EINTR) {
            return Ending::Lost;
        }
        if (polled <= 0) {
            continue;
        }
        const size_t had = messages.bytes.size();
        messages.bytes.resize(had + kChunk);
        const ssize_t got = ::read(socket, messages.bytes.data() + had, kChunk);
        messages.bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? Ending::Closed : Ending::Lost;
        }
        messages.Handle();
    }
    return Ending::Answered;
}

// This process's helper; one at a time, its reads one after another.
struct Helper {
    pid_t pid = -1;
    int socket = -1;
    pid_t program = -1;     // the process that started it
    uint64_t allowance = 0; // its memory allowance
};

std::mutex g_helperMutex;
Helper g_helper;

// Closes the helper's socket (a helper waiting for a read ends then), kills it when asked and reaps it; its
// wait status, or -1 when it was not this process's to reap.
int Dismiss(bool kill) {
    const pid_t pid = g_helper.pid;
    ::close(g_helper.socket);
    g_helper = Helper();
    if (kill) {
        ::kill(pid, SIGKILL);
    }
    int wait = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &wait, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid ? wait : -1;
}

// Whether the helper still serves; one that ended between reads (killed, or ended with the thread that
// started it) is reaped.
bool HelperServes() {
    if (g_helper.pid <= 0) {
        return false;
    }
    if (g_helper.program != ::getpid()) {
        // A copy of the program forked since: the helper is not its child.
        ::close(g_helper.socket);
        g_helper = Helper();
        return false;
    }
    int wait = 0;
    if (::waitpid(g_helper.pid, &wait, WNOHANG) == 0) {
        return true;
    }
    ::close(g_helper.socket);
    g_helper = Helper();
    return false;
}

bool StartHelper(uint64_t allowance) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    iwiges_PrepareTranslator();
    // The helper would write out what this process's streams still hold (the translator flushes them).
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    const pid_t program = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        RunHelper(ends[1], program, allowance);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return false;
    }
    g_helper = Helper{pid, ends[0], program, allowance};
    return true;
}

// Asks a serving helper for the read, starting one where none serves.
bool AskHelper(const std::string& request, uint64_t allowance) {
    if (HelperServes() && g_helper.allowance != allowance) {
        Dismiss(true);
    }
    // A helper that ended just before the request is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!HelperServes() && !StartHelper(allowance)) {
            return false;
        }
        if (SendMessage(g_helper.socket, kRequest, request)) {
            return true;
        }
        Dismiss(true);
    }
    return false;
}

// The helper's result rebuilt in this process: its report, and on success its objects in context.
bool TakeResult(IwContext& context, Messages& messages, IwStatus& status, IwIgesReport& report,
                IwTA<IwSurface*>& surfaces, IwTA<IwBrep*>& breps) {
    const uint64_t end = messages.result + messages.resultSize;
    std::istringstream in(std::move(messages.bytes), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(messages.result));
    const auto left = [&] {
        const std::streamoff here = in.tellg();
        return here < 0 ? 0 : end - static_cast<uint64_t>(here);
    };
    int64_t read = 0;
    int32_t found = 0, made = 0;
    std::string lastError;
    uint64_t count = 0;
    if (!Get(in, read) || !Get(in, found) || !Get(in, made) || !GetText(in, report.reason, left()) ||
        !GetText(in, lastError, left()) || !Get(in, count) || count > left()) {
        return false;
    }
    report.notices.resize(count);
    for (std::string& notice : report.notices) {
        if (!GetText(in, notice, left())) {
            return false;
        }
    }
    report.facesFound = found;
    report.facesRead = made;
    status = read;
    if (!lastError.empty()) {
        iwos_KeepLastErrorMessage(lastError);
    }
    if (!Get(in, count) || count > left()) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        IwSurface* surface = nullptr;
        if (IwBrepData::ReadSurfaceFromFile(context, surface, in, IwFileType_Binary) != IW_SUCCESS) {
            return false;
        }
        surfaces.Add(surface);
    }
    if (!Get(in, count) || count > left()) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        IwBrepData* data = nullptr;
        if (IwBrepData::ReadFromStream(context, in, data, IwFileType_Binary) != IW_SUCCESS) {
            return false;
        }
        const std::unique_ptr<IwBrepData> owned(data);
        std::unique_ptr<IwBrep> brep(new (context) IwBrep(context));
        if (brep->AdoptTopology(std::move(owned->m_tables), std::move(owned->m_uvCurves),
                                std::move(owned->m_curves3d), std::move(owned->m_surfaces)) != IW_SUCCESS) {
            return false;
        }
        if (std::isfinite(owned->m_dBrepTolerance) && owned->m_dBrepTolerance > 0.0) {
            brep->SetTolerance(owned->m_dBrepTolerance);
        }
        brep->SetAllowComposites(owned->m_lAllowComposites);
        breps.Add(brep.release());
    }
    return left() == 0;
}

} // namespace

IwStatus iwiges_ReadInHelper(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                             IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits) {
    report = IwIgesReport();
    if (fileName == nullptr || *fileName == '\0') {
        return Refuse(IW_ERR_FILE_OPEN, __LINE__, "No IGES file name given", "", report);
    }
    Request request{iwgfx_HasDebugPrint(), "", fileName};
    if (const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free); folder) {
        request.folder = folder.get();
    }
    const std::lock_guard<std::mutex> lock(g_helperMutex);
    if (!AskHelper(EncodeRequest(request), limits.memoryBytes)) {
        return Refuse(IW_ERR_GENERAL, __LINE__, "The IGES translation cannot be started", fileName, report);
    }
    Messages messages;
    const Ending ending = Collect(g_helper.socket, limits.seconds, messages);
    if (ending != Ending::Answered || messages.last) {
        // A helper that closed its end is ending on its own: its wait status says how.
        const int wait = Dismiss(ending != Ending::Closed);
        if (ending == Ending::TimedOut) {
            char text[96];
            std::snprintf(text, sizeof text, "The IGES translation took longer than %g s", limits.seconds);
            return Refuse(IW_ERR_GENERAL, __LINE__, text, fileName, report);
        }
        if (ending == Ending::Closed && wait != -1 && WIFSIGNALED(wait)) {
            const char* name = ::strsignal(WTERMSIG(wait));
            return Refuse(IW_ERR_GENERAL, __LINE__,
                          "The IGES translator crashed (" + std::string(name != nullptr ? name : "signal") +
                              ")",
                          fileName, report);
        }
        if (ending != Ending::Answered) {
            return Refuse(IW_ERR_GENERAL, __LINE__, "The IGES translation ended without a result", fileName,
                          report);
        }
    }
    IwStatus status = IW_ERR_GENERAL;
    IwTA<IwSurface*> readSurfaces;
    IwTA<IwBrep*> readBreps;
    if (!TakeResult(context, messages, status, report, readSurfaces, readBreps)) {
        DeleteAll(readSurfaces);
        DeleteAll(readBreps);
        report = IwIgesReport();
        return Refuse(IW_ERR_GENERAL, __LINE__, "The translated objects cannot be handed back", fileName,
                      report);
    }
    if (status == IW_SUCCESS) {
        surfaces.Append(readSurfaces);
        breps.Append(readBreps);
    } else {
        DeleteAll(readSurfaces);
        DeleteAll(readBreps);
    }
    return status;
}
