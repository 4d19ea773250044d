#include "IwIgesChildRead.h"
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
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A message from the child: its kind, the length of its body (8 bytes, this machine's order), the body.
constexpr char kText = 'T';   // a debug-print text
constexpr char kResult = 'R'; // the read's outcome; the last message
constexpr size_t kHeader = 1 + sizeof(uint64_t);

bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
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

// The child's end of the pipe.
int g_childPipe = -1;

// The child's only way out: no exit handlers, no destructors of this process's objects, no buffers flushed
// twice.
[[noreturn]] void EndChild(int code) {
    ::_exit(code);
}

void Send(char kind, std::string_view body) {
    char header[kHeader];
    header[0] = kind;
    const uint64_t size = body.size();
    std::memcpy(header + 1, &size, sizeof size);
    if (!WriteAll(g_childPipe, header, sizeof header) || !WriteAll(g_childPipe, body.data(), body.size())) {
        EndChild(2); // the parent is gone or gave up
    }
}

void SendText(char* text, void*) {
    Send(kText, text);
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

// The address space the child may reach: what it holds at its start (the whole program's mappings) plus
// the translation's allowance.
void BoundAddressSpace(uint64_t allowance) {
    unsigned long long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    rlimit limit{};
    if (pages == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) {
        return;
    }
    const uint64_t held = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t wanted = held + std::min<uint64_t>(allowance, UINT64_MAX - held);
    if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max = wanted;
        ::setrlimit(RLIMIT_AS, &limit);
    }
}

[[noreturn]] void RunChild(int pipe, pid_t parent, IwContext& context, const char* fileName, bool texts,
                           const IwIgesLimits& limits) {
    try {
        // Ends with the parent; a crash ends it without the parent's handlers or a core file.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            EndChild(2);
        }
        for (int signal :
             {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            std::signal(signal, SIG_DFL);
        }
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        BoundAddressSpace(limits.memoryBytes);
        g_childPipe = pipe;
        iwgfx_SetDebugPrintCallBack(texts ? &SendText : nullptr, nullptr);
        iwos_ClearLastErrorMessage();

        IwTA<IwSurface*> surfaces;
        IwTA<IwBrep*> breps;
        IwIgesReport report;
        const IwStatus status =
            iwiges_ReadIges(context, fileName, nullptr, 1, &surfaces, 1, &breps, 1, 0, &report);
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
        Put<uint64_t>(out, static_cast<uint64_t>(surfaces.GetSize()));
        for (const IwSurface* surface : surfaces) {
            if (IwBrepData::WriteSurfaceToFile(surface, out, IwFileType_Binary) != IW_SUCCESS) {
                EndChild(3);
            }
        }
        Put<uint64_t>(out, static_cast<uint64_t>(breps.GetSize()));
        for (const IwBrep* brep : breps) {
            // The translation gives its breps no attributes: the stream of the first version holds them
            // whole.
            IwBrepData data(context, 1);
            if (data.FromBrep(*brep) != IW_SUCCESS ||
                data.WriteToStream(out, IwFileType_Binary) != IW_SUCCESS) {
                EndChild(3);
            }
        }
        if (!out) {
            EndChild(3);
        }
        Send(kResult, std::move(out).str());
        EndChild(0);
    } catch (...) {
        EndChild(3);
    }
}

// What came from the child so far.
struct Messages {
    std::string bytes;
    size_t next = 0;                   // the first message not yet handled
    size_t result = std::string::npos; // where the result's body starts
    uint64_t resultSize = 0;
    void Handle() {
        while (bytes.size() - next >= kHeader) {
            uint64_t size = 0;
            std::memcpy(&size, bytes.data() + next + 1, sizeof size);
            if (bytes.size() - next - kHeader < size) {
                return;
            }
            const size_t body = next + kHeader;
            if (bytes[next] == kText) {
                iwgfx_DebugPrint(std::string(bytes, body, size).c_str());
            } else if (bytes[next] == kResult) {
                result = body;
                resultSize = size;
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

enum class Ending { Finished, TimedOut, Lost };

// Reads the child's messages until it closes the pipe or the time is up, handing on the texts.
Ending Collect(int pipe, double seconds, Messages& messages) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e7) : 1e7));
    constexpr size_t kChunk = 1 << 18;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return Ending::TimedOut;
        }
        pollfd ready{pipe, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (polled < 0 && errno != EINTR) {
            return Ending::Lost;
        }
        if (polled <= 0) {
            continue;
        }
        const size_t had = messages.bytes.size();
        messages.bytes.resize(had + kChunk);
        const ssize_t got = ::read(pipe, messages.bytes.data() + had, kChunk);
        messages.bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? Ending::Finished : Ending::Lost;
        }
        messages.Handle();
    }
}

// The child's result rebuilt in this process: its report, and on success its objects in context.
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

IwStatus iwiges_ReadInChild(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                            IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits) {
    report = IwIgesReport();
    if (fileName == nullptr || *fileName == '\0') {
        return Refuse(IW_ERR_FILE_OPEN, __LINE__, "No IGES file name given", "", report);
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return Refuse(IW_ERR_GENERAL, __LINE__, "The IGES translation cannot be started", fileName, report);
    }
    const bool texts = iwgfx_HasDebugPrint();
    iwiges_PrepareTranslator();
    // The child would write out what this process's streams still hold (the translator flushes them).
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        RunChild(pipe[1], parent, context, fileName, texts, limits);
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        return Refuse(IW_ERR_GENERAL, __LINE__, "The IGES translation cannot be started", fileName, report);
    }
    Messages messages;
    const Ending ending = Collect(pipe[0], limits.seconds, messages);
    if (ending != Ending::Finished) {
        ::kill(child, SIGKILL);
    }
    ::close(pipe[0]);
    int wait = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &wait, 0);
    } while (waited < 0 && errno == EINTR);
    if (ending == Ending::TimedOut) {
        char text[96];
        std::snprintf(text, sizeof text, "The IGES translation took longer than %g s", limits.seconds);
        return Refuse(IW_ERR_GENERAL, __LINE__, text, fileName, report);
    }
    if (waited == child && WIFSIGNALED(wait)) {
        const char* name = ::strsignal(WTERMSIG(wait));
        return Refuse(IW_ERR_GENERAL, __LINE__,
                      "The IGES translator crashed (" + std::string(name != nullptr ? name : "signal") + ")",
                      fileName, report);
    }
    const bool exited = waited != child || (WIFEXITED(wait) && WEXITSTATUS(wait) == 0);
    if (!exited || messages.result == std::string::npos) {
        return Refuse(IW_ERR_GENERAL, __LINE__, "The IGES translation ended without a result", fileName,
                      report);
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
