// Replies that are malformed, oversized, cut short or binary: the command fails with 1 or 2 and nothing
// is read out of bounds (this suite also runs under AddressSanitizer).
#include <cstring>
#include <thread>

#include "QvtLinkFixture.h"

namespace {

using qvtsim::Command;
using qvtsim::Reply;

struct Hostile {
    const char* name;
    Command command;
    std::string reply;
    int result;
    bool connectionEnds;
    bool peerCloses = false; // after the reply
};

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

std::vector<Hostile> Cases() {
    const std::string roiHeader = "Sensor:  0\r\nOffsetX:  0\r\nOffsetY:  0\r\nDimW:  4\r\nBitsPerPix:  8\r\n"
                                  "BytesPerPix:  1\r\nBitsPerLine:  4\r\n";
    return {
        {"huge count", Command::GetDefectList, "Number: 99999999999999999999\r\n", 1, true},
        {"count above the limit", Command::GetDefectList, "Number: 2000000000\r\n", 1, true},
        {"negative count", Command::GetDefectList, "Number: -5\r\n" + std::string(40, 'A') + "OK\r\n", 1,
         true},
        {"unknown list header", Command::GetDefectList, "Count: 1\r\n" + std::string(20, '\n') + "OK\r\n", 1,
         true},
        {"short defect block", Command::GetDefectList, "Number: 3\r\n" + std::string(10, 'x'), 1, true, true},
        {"stalled defect block", Command::GetDefectList, "Number: 3\r\n" + std::string(10, 'x'), 1, true},
        {"oversized image", Command::GetImage,
         "Cols:  100000\r\nRows:  100000\r\nBytesPerPix:  4\r\n" + std::string(64, '\0'), 1, true},
        {"wrapping image size", Command::GetImage,
         "Cols:  4294967295\r\nRows:  4294967295\r\nBytesPerPix:  4294967295\r\n", 1, true},
        {"image row cut short", Command::GetImage,
         "Cols:  8\r\nRows:  4\r\nBytesPerPix:  1\r\n" + std::string(12, 'p'), 1, true, true},
        {"stalled image rows", Command::GetImage,
         "Cols:  8\r\nRows:  4\r\nBytesPerPix:  1\r\n" + std::string(12, 'p'), 1, true},
        {"binary image header", Command::GetImage, Bytes({0x01, 0xFF, 0x00, 0x7F, '\r', '\n'}) + "OK\r\n", 1,
         true},
        {"key twice, one missing", Command::GetImage,
         "Cols:  5\r\nCols:  5\r\nRows:  2\r\n" + std::string(10, 'z'), 1, true},
        {"no columns, endless rows", Command::GetImage,
         "Cols:  0\r\nRows:  4294967295\r\nBytesPerPix:  1\r\nOK\r\n", 2, false},
        {"empty region rows", Command::GetImageROI,
         "Sensor:  0\r\nOffsetX:  0\r\nOffsetY:  0\r\nDimW:  0\r\nDimH:  4294967295\r\nBitsPerPix:  8\r\n"
         "BytesPerPix:  1\r\nBitsPerLine:  0\r\nOK\r\n",
         2, false},
        {"zero bytes per pixel", Command::GetImage, "Cols:  5\r\nRows:  2\r\nBytesPerPix:  0\r\nOK\r\n", 2,
         false},
        {"image header ended early", Command::GetImage, "Cols:  5\r\nRows:  2\r\nOK\r\n", 2, false},
        {"columns beyond 32 bits", Command::GetImage,
         "Cols:  4294967297\r\nRows:  2\r\nBytesPerPix:  1\r\n" + std::string(2, 'p') + "OK\r\n", 1, true},
        {"negative region height", Command::GetImageROI, roiHeader + "DimH:  -1\r\n", 1, true},
        {"oversized region", Command::GetImageROI, roiHeader + "DimH:  4294967295\r\n", 1, true},
        {"binary status line", Command::Status,
         "QVTVersion: 1\r\n" + Bytes({'A', 0x00, 0x05, '\n'}) + "OK\r\n", 1, true},
        {"endless status block", Command::Status,
         [] {
             std::string s;
             for (int i = 0; i < 300; ++i) {
                 s += "Junk: 1\r\n";
             }
             return s + "OK\r\n";
         }(),
         1, true},
    };
}

class HostileRepliesTest : public QvtLinkTest {};

TEST_F(HostileRepliesTest, FailWithoutReadingOutOfBounds) {
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.ioTimeoutMs = 300; // a stalled block times out soon
    ASSERT_EQ(QvtLinkSetConfig(&config), 0);
    for (const Hostile& h : Cases()) {
        SCOPED_TRACE(h.name);
        if (!QVTIsConnected()) {
            if (QVTNeedsClose()) {
                ASSERT_EQ(QVTClose(), 0);
            }
            ASSERT_TRUE(sim->WaitForDisconnect(3s));
            ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
            ASSERT_TRUE(sim->WaitForClient(3s));
        }
        Reply reply = Reply::Raw(h.reply);
        reply.closeAfter = h.peerCloses;
        sim->Script(h.command, reply);
        int result = -1;
        int count = 0;
        QvtDefectRecord* list = nullptr;
        BITMAP* image = nullptr;
        QvtRoi roi{};
        roi.DimW = 4;
        roi.DimH = 4;
        roi.BitsPerPix = 8;
        QvtStatus status{};
        switch (h.command) {
        case Command::GetDefectList:
            result = QVTGetDefList(&count, &list);
            EXPECT_EQ(list, nullptr);
            break;
        case Command::GetImage:
            result = QVTGetImage(&image);
            EXPECT_EQ(image, nullptr);
            break;
        case Command::GetImageROI:
            result = QVTGetImageROI(&roi);
            EXPECT_EQ(roi.Pixels, nullptr);
            break;
        default:
            result = QVTGetStatus(&status);
            break;
        }
        EXPECT_EQ(result, h.result);
        if (h.connectionEnds) {
            EXPECT_TRUE(WaitDisconnected());
        } else {
            EXPECT_EQ(QVTArm(), 0); // framing kept: the connection carries on
        }
    }
}

} // namespace
