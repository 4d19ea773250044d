#include "file_sync_calls.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_syncCallsMutex;
bool g_syncCallsRecording = false;
std::vector<std::string> g_syncCalls;

std::string SyncedPath(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "?";
}

template <typename Function>
Function NextDefinition(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto next = NextDefinition<int (*)(int)>("fsync");
    {
        std::lock_guard<std::mutex> lock(g_syncCallsMutex);
        if (g_syncCallsRecording) {
            struct stat status {};
            std::string call = "fsync " + SyncedPath(fd);
            if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
                call += " " + std::to_string(status.st_size);
            }
            g_syncCalls.push_back(call);
        }
    }
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto next = NextDefinition<int (*)(const char*, const char*)>("rename");
    {
        std::lock_guard<std::mutex> lock(g_syncCallsMutex);
        if (g_syncCallsRecording) {
            g_syncCalls.push_back(std::string("rename ") + from + " " + to);
        }
    }
    return next(from, to);
}

namespace kittest {

FileSyncCalls::FileSyncCalls() {
    std::lock_guard<std::mutex> lock(g_syncCallsMutex);
    g_syncCalls.clear();
    g_syncCallsRecording = true;
}

FileSyncCalls::~FileSyncCalls() {
    std::lock_guard<std::mutex> lock(g_syncCallsMutex);
    g_syncCallsRecording = false;
}

std::vector<std::string> FileSyncCalls::Calls() const {
    std::lock_guard<std::mutex> lock(g_syncCallsMutex);
    return g_syncCalls;
}

} // namespace kittest
