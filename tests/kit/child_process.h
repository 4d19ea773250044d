#pragma once

// Runs a piece of a test in a forked child, bounded in time and, where asked, in address space, so that
// a crash, a hang or an allocation beyond the bound shows as the child's end instead of ending or stopping
// the test program.

#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kittest {

// How a child ended, beyond the exit code (0..200) of the work itself.
constexpr int kChildDied = -1;        // a signal ended it (an abort, a fault, an exception left a destructor)
constexpr int kChildTimedOut = -2;    // still running at its time limit; killed
constexpr int kChildOutOfMemory = -3; // std::bad_alloc left the work
constexpr int kChildThrew = -4;       // another exception left the work
constexpr int kChildUnbounded = -5;   // its address space could not be bounded

// A field of the calling process's /proc/self/status in kilobytes ("VmRSS:", "VmSize:"); 0 where absent.
inline uint64_t StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoull(line.substr(field.size()));
        }
    }
    return 0;
}

struct ChildLimits {
    std::chrono::milliseconds time{std::chrono::seconds(60)};
    // Bytes of address space the child may take beyond what it starts with (a sanitizer's reservations
    // included); 0 leaves it unbounded.
    uint64_t extraAddressSpace = 0;
};

// Runs work in a child process and gives its exit code, or one of the kChild values above; with
// peakKilobytes, also the child's peak resident size.
inline int RunInChild(const std::function<int()>& work, ChildLimits limits = {},
                      long* peakKilobytes = nullptr) {
    const uint64_t start = limits.extraAddressSpace != 0 ? StatusKilobytes("VmSize:") * 1024 : 0;
    const pid_t pid = ::fork();
    if (pid < 0) {
        return kChildDied;
    }
    if (pid == 0) {
        if (limits.extraAddressSpace != 0) {
            const rlimit bound{start + limits.extraAddressSpace, start + limits.extraAddressSpace};
            if (start == 0 || ::setrlimit(RLIMIT_AS, &bound) != 0) {
                ::_exit(203);
            }
        }
        int code = 0;
        try {
            code = work();
        } catch (const std::bad_alloc&) {
            code = 201;
        } catch (...) {
            code = 202;
        }
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid) {
            break;
        }
        if (ended < 0) {
            return kChildDied;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return kChildTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (peakKilobytes != nullptr) {
        *peakKilobytes = usage.ru_maxrss;
    }
    if (!WIFEXITED(status)) {
        return kChildDied;
    }
    switch (WEXITSTATUS(status)) {
    case 201:
        return kChildOutOfMemory;
    case 202:
        return kChildThrew;
    case 203:
        return kChildUnbounded;
    default:
        return WEXITSTATUS(status);
    }
}

} // namespace kittest
