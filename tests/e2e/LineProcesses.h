// The programs of a demo line as a test runs them: started in the background with their output in a
// file, run to their end, and a virtual display of the test's own.
#pragma once

#include "demo/DemoInstallation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace line_test {

namespace fs = std::filesystem;

struct Finished {
    int status = -1;
    std::string output;
};

// Starts a program in the background with its output going to a file; -1 when it cannot start.
inline pid_t Spawn(std::vector<std::string> args, const fs::path& outputFile) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for a program started with Spawn and reads its output file back.
inline Finished Wait(pid_t pid, const fs::path& outputFile) {
    Finished run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.output = ReadFile(outputFile);
    return run;
}

// Runs a program with standard output and error going to a file, and reads that file back.
inline Finished RunCaptured(std::vector<std::string> args, const fs::path& outputFile) {
    return Wait(Spawn(std::move(args), outputFile), outputFile);
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Polls until done() holds or the time is up; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// One value of the demo's environment file (NAME=value or NAME="value").
inline std::string DemoSetting(const demo::DemoLayout& layout, const std::string& name) {
    std::smatch m;
    const std::string text = ReadFile(layout.Environment());
    if (std::regex_search(text, m, std::regex("(^|\n)" + name + "=\"?([^\"\n]*)")))
        return m[2].str();
    return {};
}

// An Xvfb display of the test's own, its number away from where other tests pick theirs; DISPLAY is
// set to it while it runs.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const fs::path& outputFile) {
        int number = 300 + getpid() % 600;
        while (fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            ++number;
        const std::string display = ":" + std::to_string(number);
        pid_ =
            Spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1280x900x24", "-nolisten", "tcp"}, outputFile);
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i)
            usleep(100000);
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

} // namespace line_test
