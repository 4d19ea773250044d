// The buffered socket reader over a socket pair.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qvtlink/BlockingSocket.h"
#include "qvtlink/ClientEngine.h"

namespace {

class SocketLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        reader.Attach(fds[0]);
        peer = fds[1];
    }
    void TearDown() override {
        if (peer >= 0) {
            ::close(peer);
        }
    }
    void Write(const std::string& bytes) {
        ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void ClosePeer() {
        ::close(peer);
        peer = -1;
    }
    std::string Line(size_t size = 1024, int timeoutMs = 1000) {
        std::string line(size, '\0');
        size_t n = reader.ReadHeaderLine(line.data(), size, timeoutMs);
        EXPECT_EQ(std::strlen(line.c_str()), n);
        return line.substr(0, n);
    }
    static std::string Operation(CBlockingSocketException* e) {
        std::string op = e->Operation();
        e->Delete();
        return op;
    }

    CHttpBlockingSocket reader;
    int peer = -1;
};

TEST_F(SocketLayerTest, LinesArriveWholeWhateverTheSegments) {
    Write("QVTStarting\r\nOK\r\n");
    EXPECT_EQ(Line(), "QVTStarting\r\n");
    ClosePeer();
    EXPECT_EQ(Line(), "OK\r\n"); // from the buffer, no receive
}

TEST_F(SocketLayerTest, LineSplitOverSegmentsIsAssembled) {
    std::thread writer([this] {
        for (const char* part : {"Cols", ":  12", "\r\nRows"}) {
            Write(part);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    EXPECT_EQ(Line(), "Cols:  12\r\n");
    writer.join();
    Write(":  3\r\n");
    EXPECT_EQ(Line(), "Rows:  3\r\n");
}

TEST_F(SocketLayerTest, LongLineIsCutToTheDestinationAndTheRestDropped) {
    Write("abcdefghij\r\nnext\r\n");
    EXPECT_EQ(Line(5), "abcd");
    EXPECT_EQ(Line(), "next\r\n");
}

TEST_F(SocketLayerTest, EndOfStreamAndOverlongLines) {
    Write("partial");
    ClosePeer();
    EXPECT_EQ(Line(1024, 0), ""); // zero wait: no line, no exception
    try {
        Line();
        FAIL();
    } catch (CBlockingSocketException* e) {
        EXPECT_EQ(Operation(e), "ReadHeaderLine");
    }
}

TEST_F(SocketLayerTest, LineLongerThanTheLineLimitCannotBeRead) {
    Write(std::string(CHttpBlockingSocket::kLineLimit, 'x') + "\r\n");
    try {
        Line();
        FAIL();
    } catch (CBlockingSocketException* e) {
        EXPECT_EQ(Operation(e), "ReadHeaderLine");
    }
}

TEST_F(SocketLayerTest, EmptySocketTimesOut) {
    try {
        Line(1024, 0);
        FAIL();
    } catch (CBlockingSocketException* e) {
        char text[32];
        e->GetErrorMessage(text, sizeof text);
        EXPECT_STREQ(text, "Receive timeout error");
        e->Delete();
    }
    try {
        Line(1024, 30);
        FAIL();
    } catch (CBlockingSocketException* e) {
        EXPECT_EQ(Operation(e), "Receive timeout");
    }
}

TEST_F(SocketLayerTest, BlocksTakeBufferedBytesFirstAndLeaveTheRest) {
    std::string payload(20, 'b');
    Write("L\r\n" + payload + "0123456789\r\n");
    EXPECT_EQ(Line(), "L\r\n");
    std::string block(20, '\0');
    EXPECT_EQ(reader.ReadBlock(block.data(), 20, 1000), 20u);
    EXPECT_EQ(block, payload);
    EXPECT_EQ(Line(), "0123456789\r\n");

    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i % 251);
    }
    Write("H\r\n" + big + "T\r\n");
    EXPECT_EQ(Line(), "H\r\n");
    std::string got(5000, '\0');
    EXPECT_EQ(reader.ReadBlock(got.data(), got.size(), 1000), 5000u);
    EXPECT_EQ(got, big);
    EXPECT_EQ(Line(), "T\r\n");

    Write("abc");
    ClosePeer();
    EXPECT_EQ(reader.ReadBlock(got.data(), 10, 1000), 3u); // short only when the peer closed
}

TEST_F(SocketLayerTest, ErrorMessagesAreTruncatedAndTerminated) {
    CBlockingSocketException withCode("Receive", 104);
    char text[10];
    std::memset(text, '#', sizeof text);
    EXPECT_TRUE(withCode.GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "Receive e");
    char whole[64];
    withCode.GetErrorMessage(whole, sizeof whole);
    EXPECT_STREQ(whole, "Receive error #104");
}

} // namespace

// A descriptor that epoll will not watch (a regular file) gives no connection: the caller is told, and
// nothing is left that looks connected.
TEST(ClientEngineStart, ADescriptorEpollRefusesIsAnError) {
    char path[] = "/tmp/qvtlink-epoll-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    qvtlink::ClientEngine engine;
    EXPECT_EQ(engine.StartOnDescriptor(fd), QVT_RESULT_CONNECTION);
    EXPECT_FALSE(engine.IsConnected());
    QvtStatus status{};
    EXPECT_EQ(engine.GetStatus(&status), QVT_RESULT_CONNECTION);
}
