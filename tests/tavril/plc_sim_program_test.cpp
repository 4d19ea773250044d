// The standalone plc-sim program: its options load a vehicle and a fault, and it serves them.
#include "plc/client.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/BuildPaths.h"
#include <cstdio>
#include <string>

extern char** environ;

namespace {

TEST(PlcSimProgram, ServesScriptedVehicleAndFault) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = test_support::TargetFile("plc-sim");
    const char* argv[] = {program.c_str(), "--port",    "0",      "--fault",    "sts:16",
                          "--vehicle",     "4711:2:R7", "--word", "N103:20=-9", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "plc-sim listening on 127.0.0.1:%u", &port), 1) << line;

    const plc::Endpoint sim{"127.0.0.1", uint16_t(port)};
    const auto timeout = std::chrono::seconds(5);
    EXPECT_EQ(plc::ReadWords(sim, {103, 0, 0}, 30, timeout).code, 0x10);
    const auto read = plc::ReadWords(sim, {103, 0, 0}, 30, timeout);
    ASSERT_EQ(read.code, plc::kTransferOk) << read.message;
    EXPECT_EQ(read.words[1], 2);
    EXPECT_EQ(read.words[6], 0x5237);
    EXPECT_EQ(read.words[13], 0x3437); // "00004711": "47" and "11" in words 13 and 14
    EXPECT_EQ(read.words[14], 0x3131);
    EXPECT_EQ(read.words[20], -9);

    // Each transfer is printed.
    ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
    EXPECT_NE(std::string(line).find("read  N103:00 x30: status 0x10"), std::string::npos) << line;
    ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
    EXPECT_NE(std::string(line).find("read  N103:00 x30: ok"), std::string::npos) << line;

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(lines);
}

} // namespace
