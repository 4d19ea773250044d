// The qvt-sim program in its demo mode, driven through libQvtLink.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "QvtLinkFixture.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

class StandaloneSimTest : public QvtLinkTest {
protected:
    void SetUp() override {
        connect = false;
        QvtLinkTest::SetUp();
    }
    void TearDown() override {
        QvtLinkTest::TearDown();
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ != nullptr) {
            std::fclose(out_);
        }
    }

    // Starts qvt-sim with the arguments; returns the port it reports.
    int Spawn(std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string program = test_support::BuildPath("tools/qvt-sim/qvt-sim");
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
        if (rc != 0 || out_ == nullptr) {
            pid_ = -1;
            return -1;
        }
        char address[64] = {};
        unsigned port = 0;
        if (std::fscanf(out_, "qvt-sim listening on %63[^:]:%u", address, &port) != 2) {
            return -1;
        }
        return static_cast<int>(port);
    }

    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

TEST_F(StandaloneSimTest, DemoScanIsArmedStartedAndCompletedWithDefects) {
    int port = Spawn({"--port", "0", "--demo", "--scans", "1", "--arms", "2", "--start-ms", "20", "--scan-ms",
                      "50", "--defects", "7,7", "--image", "96x40", "--dpi", "50,25"});
    ASSERT_GT(port, 0);
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.port = static_cast<uint16_t>(port);
    ASSERT_EQ(QvtLinkSetConfig(&config), 0);
    ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);

    QvtStatus status{};
    ASSERT_EQ(QVTArm(), 0);
    ASSERT_EQ(QVTGetStatus(&status), 0);
    EXPECT_EQ(status.Armed, 0);
    EXPECT_EQ(status.DPIy, 25.0f);
    ASSERT_EQ(QVTArm(), 0);
    ASSERT_TRUE(events.WaitFor(QVT_NOTIFY_SCAN_STARTED, 5s));
    ASSERT_TRUE(events.WaitFor(QVT_NOTIFY_SCAN_COMPLETE, 5s));

    int count = 0;
    QvtDefectRecord* list = nullptr;
    ASSERT_EQ(QVTGetDefList(&count, &list), 0);
    ASSERT_EQ(count, 7);
    BITMAP* image = nullptr;
    ASSERT_EQ(QVTGetImage(&image), 0);
    EXPECT_EQ(image->bmWidth, 96);
    EXPECT_EQ(image->bmHeight, 40);
    // Every defect is marked dark in the image at its position (rows stored bottom-up).
    const auto* bits = static_cast<const unsigned char*>(image->bmBits);
    for (int i = 0; i < count; ++i) {
        int x = static_cast<int>(list[i].X), y = static_cast<int>(list[i].Y);
        ASSERT_TRUE(x >= 0 && x < 96 && y >= 0 && y < 40);
        EXPECT_EQ(bits[(39 - y) * image->bmWidthBytes + x], 0) << i;
    }
    QVTDeleteImage(image);
    QVTDeleteDefList(list);
    ASSERT_EQ(QVTGetStatus(&status), 0);
    EXPECT_EQ(status.Armed, 0); // disarmed after the scan
    EXPECT_EQ(status.RunNumber, 1);

    ASSERT_EQ(QVTClose(), 0);
    EXPECT_EQ(Wait(), 0);
}

// Each scan shows the body style of its vehicle: the vehicles in the order the PLC serves them, and again
// from the first once they have run out.
TEST_F(StandaloneSimTest, EachScanShowsTheBodyStyleOfItsVehicle) {
    test_support::TempDir dir;
    const auto pgm = [&](const std::string& name, char grey) {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << "P5\n32 16\n255\n" << std::string(32 * 16, grey);
        return path;
    };
    const int port = Spawn({"--port",
                            "0",
                            "--demo",
                            "--scans",
                            "4",
                            "--start-ms",
                            "20",
                            "--scan-ms",
                            "30",
                            "--defects",
                            "1,1",
                            "--image-file",
                            pgm("base.pgm", '\x10'),
                            "--style-image",
                            "1=" + pgm("sedan.pgm", '\x40'),
                            "--style-image",
                            "2=" + pgm("wagon.pgm", '\xc0'),
                            "--vehicle",
                            "20260001:1:WA",
                            "--vehicle",
                            "20260002:2:BK",
                            "--vehicle",
                            "20260003:2:SM"});
    ASSERT_GT(port, 0);
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.port = static_cast<uint16_t>(port);
    ASSERT_EQ(QvtLinkSetConfig(&config), 0);
    ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);

    const auto completed = [&] {
        const auto values = events.Values();
        return std::count(values.begin(), values.end(), QVT_NOTIFY_SCAN_COMPLETE);
    };
    const unsigned char expected[] = {0x40, 0xc0, 0xc0, 0x40};
    for (int scan = 0; scan < 4; ++scan) {
        SCOPED_TRACE(scan);
        ASSERT_EQ(QVTArm(), 0);
        for (int i = 0; i < 500 && completed() <= scan; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(completed(), scan + 1);
        BITMAP* image = nullptr;
        ASSERT_EQ(QVTGetImage(&image), 0);
        ASSERT_EQ(image->bmWidth, 32);
        // Defects lie two pixels or more from the edges: the corners show the image itself.
        EXPECT_EQ(static_cast<const unsigned char*>(image->bmBits)[0], expected[scan]);
        QVTDeleteImage(image);
    }
    ASSERT_EQ(QVTClose(), 0);
    EXPECT_EQ(Wait(), 0);
}

TEST_F(StandaloneSimTest, RefusesBadOptions) {
    for (const char* bad :
         {"--image=0x5", "--vehicle=20260001", "--style-image=2", "--style-image=x=a.pgm"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Spawn({bad}), -1);
        EXPECT_EQ(Wait(), 2);
        std::fclose(out_);
        out_ = nullptr;
    }
}

} // namespace
