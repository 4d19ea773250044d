#include "IwIgesHelperRead.h"

#include "IwIgesBytes.h"
#include "IwIgesTranslator.h"
#include "IwReportRouting.h"
#include "kit/IwGfx.h"
#include "kit/IwIges.h"
#include "kit/IwIgesReply.h"
#include "kit/IwStatus.h"

#include <algorithm>
#include <atomic>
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
#include <malloc.h>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kLongestRequest = 1 << 20;
// A helper keeps at least this much after its reads (the program's size where that is more).
constexpr uint64_t kLeastKeptBytes = uint64_t{64} << 20;
// The largest block the allocator takes from the heap (glibc's upper bound for its mapping threshold).
constexpr uint64_t kLargestHeapBlock = uint64_t{32} << 20;
// The helper's reply to a read may hold the memory allowance and this much more (its texts and report).
constexpr uint64_t kReplyMargin = uint64_t{1} << 20;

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

// One message, its header and body in one call where the socket takes them.
bool SendMessage(int fd, char kind, std::string_view body) {
    char header[kIwIgesMessageHeader];
    header[0] = kind;
    const uint64_t size = body.size();
    std::memcpy(header + 1, &size, sizeof size);
    iovec parts[2] = {{header, sizeof header}, {const_cast<char*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = body.empty() ? 1 : 2;
    while (message.msg_iovlen > 0) {
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        for (size_t done = static_cast<size_t>(sent); message.msg_iovlen > 0;) {
            iovec& part = message.msg_iov[0];
            if (done < part.iov_len) {
                part.iov_base = static_cast<char*>(part.iov_base) + done;
                part.iov_len -= done;
                break;
            }
            done -= part.iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
    }
    return true;
}

using iwiges_bytes::Get;
using iwiges_bytes::GetText;
using iwiges_bytes::Put;
using iwiges_bytes::PutText;

// A read asked of the helper: whether this process has a debug-print receiver, its working folder (for a
// relative file name), the file, and what the helper may keep after the read (0: its own bound).
struct Request {
    bool texts = false;
    std::string folder;
    std::string path;
    uint64_t keptBytes = 0;
};

std::string EncodeRequest(const Request& request) {
    std::string out;
    Put<uint8_t>(out, static_cast<uint8_t>(request.texts ? 1 : 0));
    PutText(out, request.folder);
    PutText(out, request.path);
    Put<uint64_t>(out, request.keptBytes);
    return out;
}

bool DecodeRequest(std::string_view body, Request& request) {
    uint8_t texts = 0;
    if (!Get(body, texts) || !GetText(body, request.folder) || !GetText(body, request.path) ||
        !Get(body, request.keptBytes) || !body.empty()) {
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

// The texts are sent as they are made, except that one made within kTextInterval of the last sending waits
// for the next text, the result or a crash of the helper, and goes with them: a translation that makes its
// texts in a burst (101 progress texts in a few milliseconds) wakes the program a few times instead of once
// for each. The texts waiting are kept where the crash handler can send them (whole messages only).
constexpr auto kTextInterval = std::chrono::milliseconds(2);
constexpr size_t kHeldBytes = size_t{1} << 16;
char g_held[kHeldBytes];
std::atomic<size_t> g_heldEnd{0};  // bytes of the whole messages held
std::atomic<size_t> g_heldSent{0}; // of those, the bytes sent
std::chrono::steady_clock::time_point g_lastSent;

// Sends the texts held from the first not yet sent; async-signal-safe.
bool SendHeld() {
    for (;;) {
        const size_t sent = g_heldSent.load();
        const size_t end = g_heldEnd.load();
        if (sent >= end) {
            return true;
        }
        const ssize_t written = ::send(g_helperSocket, g_held + sent, end - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        g_heldSent.store(sent + static_cast<size_t>(written));
    }
}

void FlushTexts() {
    if (!SendHeld()) {
        EndHelper(2); // the program is gone or gave up
    }
    g_heldEnd.store(0);
    g_heldSent.store(0);
    g_lastSent = std::chrono::steady_clock::now();
}

void SendText(char* text, void*) {
    const size_t size = std::strlen(text);
    const size_t message = kIwIgesMessageHeader + size;
    if (g_heldEnd.load() + message > kHeldBytes) {
        FlushTexts();
    }
    if (message > kHeldBytes) {
        if (!SendMessage(g_helperSocket, kIwIgesText, std::string_view(text, size))) {
            EndHelper(2);
        }
        g_lastSent = std::chrono::steady_clock::now();
        return;
    }
    const size_t end = g_heldEnd.load();
    g_held[end] = kIwIgesText;
    const uint64_t length = size;
    std::memcpy(g_held + end + 1, &length, sizeof length);
    std::memcpy(g_held + end + kIwIgesMessageHeader, text, size);
    g_heldEnd.store(end + message);
    if (std::chrono::steady_clock::now() - g_lastSent >= kTextInterval) {
        FlushTexts();
    }
}

// A crash sends the texts held, then ends the helper by its signal as before.
void OnCrash(int signal) {
    SendHeld();
    ::raise(signal); // delivered, with the default action, once the handler returns
}

// What the helper holds, in bytes: its address space, its resident memory, and what its allocator has taken
// from the system (its heaps and the blocks it mapped of its own; a sanitizer's allocator tells nothing
// here).
struct Footprint {
    uint64_t addressSpace = 0;
    uint64_t resident = 0;
    uint64_t heap = 0;
};

Footprint MeasureFootprint() {
    Footprint footprint;
    const struct mallinfo2 heap = ::mallinfo2();
    footprint.heap = heap.arena + heap.hblkhd;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return footprint;
    }
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line, "VmSize: %llu kB", &kilobytes) == 1) {
            footprint.addressSpace = kilobytes << 10;
        } else if (std::sscanf(line, "VmRSS: %llu kB", &kilobytes) == 1) {
            footprint.resident = kilobytes << 10;
        }
    }
    std::fclose(status);
    return footprint;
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

// The signals of the terminal (an interrupt or quit from the keyboard, a stop, a hang-up, a background read
// or write) are the program's to handle: the helper is in a process group of its own, which the terminal does
// not signal, and ignores them where they reach it all the same, so that a read under way goes on while the
// program decides. Every other signal ends it as it ends any program, with none of the program's handlers and
// no core file. It ends with the program through its parent-death signal. The signals came blocked from the
// fork and are unblocked here.
void SetUpSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            std::signal(signal, SIG_DFL);
        }
    }
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
        std::signal(signal, SIG_IGN);
    }
    // The crash handler runs on a stack of its own, so that an overflow of the helper's stack reaches it.
    static char crashStack[1 << 16];
    const stack_t alternate{crashStack, 0, sizeof crashStack};
    ::sigaltstack(&alternate, nullptr);
    struct sigaction crash {};
    crash.sa_handler = &OnCrash;
    crash.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&crash.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP}) {
        ::sigaction(signal, &crash, nullptr);
    }
    ::setpgid(0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// What a helper may keep after its reads by default: the program's size, and at least kLeastKeptBytes.
uint64_t KeptBytes(uint64_t programSize) {
    return std::max(programSize, kLeastKeptBytes);
}

// The helper's heap keeps what its reads freed, up to what the helper may keep, for the next read, which then
// finds its pages mapped: the allocator neither gives the top of the heap back nor maps blocks of its own
// for allocations below that (a page mapped anew costs more than the read's own work on many a file). A read
// that leaves the helper holding more ends it.
void KeepHeap(uint64_t programSize) {
    const uint64_t kept = KeptBytes(programSize);
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<uint64_t>(kept, INT_MAX)));
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min<uint64_t>(kept, kLargestHeapBlock)));
}

// The read's outcome as a result message in reply (its kind set when it is sent).
void ReadAndEncode(const Request& request, std::string& reply) {
    iwgfx_SetDebugPrintCallBack(request.texts ? &SendText : nullptr, nullptr);
    iwos_ClearLastErrorMessage();
    IwContext context;
    reply.clear();
    iwiges_AppendMessageHeader(reply, kIwIgesResult, 0);
    {
        IwIgesOutcome outcome;
        outcome.status = iwiges_ReadIges(context, request.path.c_str(), nullptr, 1, &outcome.surfaces, 1,
                                         &outcome.breps, 1, 0, &outcome.report);
        outcome.lastError = iwos_GetLastErrorMessage();
        if (!iwiges_WriteOutcome(reply, context, outcome)) {
            EndHelper(3);
        }
    }
    const uint64_t size = reply.size() - kIwIgesMessageHeader;
    std::memcpy(reply.data() + 1, &size, sizeof size);
    iwgfx_SetDebugPrintCallBack(nullptr, nullptr);
}

// The helper: serves one read after another until the program closes its end. Its address space is bounded
// for its lifetime at its size at the start plus the allowance. It ends after a read that leaves it grown by
// more than half the allowance in address space, so that every read has at least half of it, or by more than
// it may keep in memory, so that the program's footprint returns.
[[noreturn]] void RunHelper(int socket, pid_t program, uint64_t allowance) {
    try {
        // Ends with the thread that started it (a crash of the program included).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program) {
            EndHelper(2);
        }
        SetUpSignals();
        g_helperSocket = KeepOnlyOwnDescriptors(socket);
        const Footprint start = MeasureFootprint();
        KeepHeap(start.resident);
        BoundAddressSpace(start.addressSpace, allowance);
        std::string folder;
        std::string reply;
        for (;;) {
            char header[kIwIgesMessageHeader];
            if (!ReadAll(g_helperSocket, header, sizeof header)) {
                EndHelper(0);
            }
            uint64_t size = 0;
            std::memcpy(&size, header + 1, sizeof size);
            Request request;
            std::string body(std::min(size, kLongestRequest), '\0');
            if (header[0] != kIwIgesRequest || size > kLongestRequest ||
                !ReadAll(g_helperSocket, body.data(), size) || !DecodeRequest(body, request)) {
                EndHelper(2);
            }
            if (request.folder != folder &&
                (request.folder.empty() || ::chdir(request.folder.c_str()) == 0)) {
                folder = request.folder;
            }
            ReadAndEncode(request, reply);
            const Footprint now = MeasureFootprint();
            const uint64_t kept = request.keptBytes != 0 ? request.keptBytes : KeptBytes(start.resident);
            const bool retire = (now.addressSpace > start.addressSpace &&
                                 now.addressSpace - start.addressSpace > allowance / 2) ||
                                (now.heap > start.heap && now.heap - start.heap > kept);
            reply[0] = retire ? kIwIgesLastResult : kIwIgesResult;
            FlushTexts();
            if (!WriteAll(g_helperSocket, reply.data(), reply.size())) {
                EndHelper(2);
            }
            if (retire) {
                EndHelper(0);
            }
        }
    } catch (...) {
        EndHelper(3);
    }
}

// ---- This process's side ----

// Reports a refusal as the read does: the kit's error report names the file, the report keeps the reason.
IwStatus Refuse(IwStatus status, int line, const std::string& reason, const std::string& path,
                IwIgesReport& report) {
    iwos_ErrorMessage(status, __FILE__, line, (path.empty() ? reason : reason + ": " + path).c_str());
    report.reason = reason;
    return status;
}

enum class Ending { Answered, Refused, Closed, TimedOut, Lost };

// Reads the helper's reply until its result, its end, a refusal of it or the time is up, handing on the
// texts.
Ending Collect(int socket, double seconds, IwIgesReplyReader& reader) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e7) : 1e7));
    while (reader.Reading()) {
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
        const std::span<char> room = reader.Room();
        const ssize_t got = ::read(socket, room.data(), room.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? Ending::Closed : Ending::Lost;
        }
        reader.Took(static_cast<size_t>(got));
    }
    return reader.Answered() ? Ending::Answered : Ending::Refused;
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
    // No signal reaches the helper before it has set up its own handling; this thread's mask is restored.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t program = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        RunHelper(ends[1], program, allowance);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return false;
    }
    g_helper = Helper{pid, ends[0], program, allowance};
    return true;
}

// Whether the helper has sent nothing since its last result: bytes after a result would be taken for the
// next read's reply.
bool HelperIsQuiet() {
    char byte = 0;
    return ::recv(g_helper.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
           (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Asks a serving helper for the read, starting one where none serves.
bool AskHelper(const std::string& request, uint64_t allowance) {
    if (HelperServes() && (g_helper.allowance != allowance || !HelperIsQuiet())) {
        Dismiss(true);
    }
    // A helper that ended just before the request is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!HelperServes() && !StartHelper(allowance)) {
            return false;
        }
        if (SendMessage(g_helper.socket, kIwIgesRequest, request)) {
            return true;
        }
        Dismiss(true);
    }
    return false;
}

// The read through the helper, under the helper's lock.
IwStatus ReadThroughHelper(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                           IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits) {
    Request request{iwgfx_HasDebugPrint(), "", fileName, limits.keptBytes};
    if (const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free); folder) {
        request.folder = folder.get();
    }
    if (!AskHelper(EncodeRequest(request), limits.memoryBytes)) {
        return Refuse(IW_ERR_GENERAL, __LINE__, "The IGES translation cannot be started", fileName, report);
    }
    IwIgesReplyReader reader(limits.memoryBytes + std::min(kReplyMargin, UINT64_MAX - limits.memoryBytes));
    const Ending ending = Collect(g_helper.socket, limits.seconds, reader);
    if (ending != Ending::Answered || reader.Last()) {
        // A helper that closed its end is ending on its own: its wait status says how. One whose reply is
        // refused is not asked again.
        const int wait = Dismiss(ending != Ending::Closed && ending != Ending::Answered);
        if (ending == Ending::TimedOut) {
            char text[96];
            std::snprintf(text, sizeof text, "The IGES translation took longer than %g s", limits.seconds);
            return Refuse(IW_ERR_GENERAL, __LINE__, text, fileName, report);
        }
        if (ending == Ending::Refused) {
            return Refuse(IW_ERR_GENERAL, __LINE__, reader.Refusal(), fileName, report);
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
    IwIgesOutcome outcome;
    std::string why;
    if (!iwiges_ReadOutcome(context, reader.Result(), outcome, why)) {
        if (g_helper.pid > 0) {
            Dismiss(true);
        }
        return Refuse(IW_ERR_GENERAL, __LINE__, why, fileName, report);
    }
    report = std::move(outcome.report);
    if (!outcome.lastError.empty()) {
        iwos_KeepLastErrorMessage(outcome.lastError);
    }
    if (outcome.status == IW_SUCCESS) {
        surfaces.Append(outcome.surfaces);
        breps.Append(outcome.breps);
        outcome.surfaces.RemoveAll();
        outcome.breps.RemoveAll();
    }
    return outcome.status;
}

} // namespace

IwStatus iwiges_ReadInHelper(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                             IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits) {
    report = IwIgesReport();
    if (fileName == nullptr || *fileName == '\0') {
        return Refuse(IW_ERR_FILE_OPEN, __LINE__, "No IGES file name given", "", report);
    }
    const std::lock_guard<std::mutex> lock(g_helperMutex);
    bool outOfMemory = false;
    try {
        return ReadThroughHelper(context, fileName, surfaces, breps, report, limits);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (...) {
    }
    // Whatever the helper still sends belongs to this read.
    if (g_helper.pid > 0) {
        Dismiss(true);
    }
    report = IwIgesReport();
    return outOfMemory ? Refuse(IW_ERR_ALLOCATION, __LINE__, "Out of memory", fileName, report)
                       : Refuse(IW_ERR_GENERAL, __LINE__, "The IGES translation ended without a result",
                                fileName, report);
}
