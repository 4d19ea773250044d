#pragma once

// Runs a piece of a test in a forked child, bounded in time and, where it can be, in address space, so that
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

// AddressSanitizer reserves terabytes of address space for its shadow: under it no bound can be set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceBounded = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceBounded = false;
#else
constexpr bool kAddressSpaceBounded = true;
#endif
#else
constexpr bool kAddressSpaceBounded = true;
#endif

// The calling process's address space in bytes.
inline uint64_t AddressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

struct ChildLimits {
    std::chrono::milliseconds time{std::chrono::seconds(60)};
    // Bytes of address space the child may take beyond what it starts with; 0 leaves it unbounded. Not set
    // where kAddressSpaceBounded is false.
    uint64_t extraAddressSpace = 0;
};

// Runs work in a child process and gives its exit code, or one of the kChild values above.
inline int RunInChild(const std::function<int()>& work, ChildLimits limits = {}) {
    const uint64_t start = limits.extraAddressSpace != 0 ? AddressSpaceBytes() : 0;
    const pid_t pid = ::fork();
    if (pid < 0) {
        return kChildDied;
    }
    if (pid == 0) {
        if (kAddressSpaceBounded && limits.extraAddressSpace != 0) {
            const rlimit bound{start + limits.extraAddressSpace, start + limits.extraAddressSpace};
            ::setrlimit(RLIMIT_AS, &bound);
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
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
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
    if (!WIFEXITED(status)) {
        return kChildDied;
    }
    switch (WEXITSTATUS(status)) {
    case 201:
        return kChildOutOfMemory;
    case 202:
        return kChildThrew;
    default:
        return WEXITSTATUS(status);
    }
}

} // namespace kittest
