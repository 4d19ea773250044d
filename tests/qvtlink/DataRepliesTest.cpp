// Status blocks, defect lists, whole images and regions as the client delivers them.
#include <cmath>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "QvtLinkFixture.h"
#include "support/CommaDecimalLocale.h"

namespace {

using qvtsim::Command;
using qvtsim::Reply;

class DataRepliesTest : public QvtLinkTest {};

// Status numbers cross the wire with a decimal point in every locale.
class DataRepliesInLocale : public test_support::InLocale<DataRepliesTest> {};
VARNOLUX_IN_BOTH_LOCALES(DataRepliesInLocale);

TEST_P(DataRepliesInLocale, StatusLayoutsFillTheSameRecord) {
    qvtsim::StatusValues values;
    values.version = 7;
    values.init = 5;
    values.runNumber = 42;
    values.lines = 1200;
    values.dpiX = 254;
    values.dpiY = 127.5f;
    values.lineSpeed = 3.25f;
    values.scanRate = 60;
    sim->SetStatus(values);
    for (auto layout : {qvtsim::StatusLayout::Canonical, qvtsim::StatusLayout::Reversed,
                        qvtsim::StatusLayout::Tight, qvtsim::StatusLayout::Wide}) {
        SCOPED_TRACE(static_cast<int>(layout));
        sim->SetStatusLayout(layout);
        QvtStatus s{};
        ASSERT_EQ(QVTGetStatus(&s), 0);
        EXPECT_EQ(s.QVTVersion, 7u);
        EXPECT_EQ(s.Init, 5);
        EXPECT_EQ(s.Scanning, 0);
        EXPECT_EQ(s.Armed, 0);
        EXPECT_EQ(s.RunNumber, 42);
        EXPECT_EQ(s.Lines, 1200);
        EXPECT_EQ(s.DPIx, 254.0f);
        EXPECT_EQ(s.DPIy, 127.5f);
        EXPECT_EQ(s.LineSpeed, 3.25f);
        EXPECT_EQ(s.ScanRate, 60);
    }
    EXPECT_TRUE(messages.Values().empty());
}

TEST_F(DataRepliesTest, ArmedAfterTheConfiguredNumberOfArms) {
    sim->SetArmsToArm(3);
    QvtStatus s{};
    for (int arm = 1; arm <= 3; ++arm) {
        ASSERT_EQ(QVTArm(), 0);
        ASSERT_EQ(QVTGetStatus(&s), 0);
        EXPECT_EQ(s.Armed, arm == 3 ? 1 : 0) << "after arm " << arm;
    }
    ASSERT_EQ(QVTGo(1), 0);
    ASSERT_EQ(QVTGetStatus(&s), 0);
    EXPECT_EQ(s.Scanning, 1);
}

TEST_F(DataRepliesTest, IncompleteAndUnknownStatusLinesWarnButComplete) {
    // ScanRate missing, a lower-case key, and a lower-case ok inside the block.
    sim->Script(Command::Status,
                Reply::Raw("ScanRate: 9\r\n" // overwritten: the key comes twice below
                           "QVTVersion: 2\r\ninit: 5\r\nScanning: 0\r\nArmed: 1\r\nRun#: 3\r\n"
                           "Lines: 4\r\nDPIx: 10\r\nDPIy: 20\r\nok\r\nLineSpeed: 1.5\r\n"
                           "ScanRate: 8\r\nOK\r\n"));
    QvtStatus s{};
    s.Init = 99;
    ASSERT_EQ(QVTGetStatus(&s), 0);
    EXPECT_EQ(s.Init, 0); // not converted: zero, not the caller's old value
    EXPECT_EQ(s.Armed, 1);
    EXPECT_EQ(s.ScanRate, 8);
    EXPECT_EQ(s.LineSpeed, 1.5f);
    auto texts = messages.Texts();
    ASSERT_EQ(texts.size(), 2u); // "init: 5" and "ok"; ten conversions counted
    EXPECT_EQ(texts[0], "WARNING:  QCommGetStatus unrecognized string:\n\n\tinit: 5\r\n\n");
    EXPECT_EQ(texts[1], "WARNING:  QCommGetStatus unrecognized string:\n\n\tok\r\n\n");

    sim->Script(Command::Status, Reply::Raw("QVTVersion: 2\r\nInit: 1\r\nOK\r\n"));
    ASSERT_EQ(QVTGetStatus(&s), 0);
    EXPECT_EQ(messages.Texts().back(),
              "WARNING:  QCommGetStatus did not convert every reply string:\n\n\tExpected=10, Converted=2\n");
    EXPECT_EQ(s.Armed, 0);
}

// A status number that its field cannot hold makes the whole reply malformed: the command ends with 2,
// the caller's record is left as it was, and the connection carries on. The ends of each range pass.
TEST_F(DataRepliesTest, StatusValuesOutOfTheirRangeAreRefused) {
    const std::string rest =
        "Scanning: 0\r\nArmed: 0\r\nRun#: 1\r\nLines: 2\r\nLineSpeed: 1\r\nScanRate: 3\r\n";
    const struct {
        const char* lines;
        const char* refused; // the refused line, or null
    } cases[] = {
        {"QVTVersion: 1\r\nInit: -99999999999999999\r\nDPIx: 10\r\nDPIy: 10\r\n",
         "Init: -99999999999999999\r\n"},
        {"QVTVersion: 1\r\nInit: 2147483648\r\nDPIx: 10\r\nDPIy: 10\r\n", "Init: 2147483648\r\n"},
        {"QVTVersion: 4294967296\r\nInit: 1\r\nDPIx: 10\r\nDPIy: 10\r\n", "QVTVersion: 4294967296\r\n"},
        {"QVTVersion: -1\r\nInit: 1\r\nDPIx: 10\r\nDPIy: 10\r\n", "QVTVersion: -1\r\n"},
        {"QVTVersion: 1\r\nInit: 1\r\nDPIx: inf\r\nDPIy: 10\r\n", "DPIx: inf\r\n"},
        {"QVTVersion: 1\r\nInit: 1\r\nDPIx: 10\r\nDPIy: nan\r\n", "DPIy: nan\r\n"},
        {"QVTVersion: 1\r\nInit: 1\r\nDPIx: 1e39\r\nDPIy: 10\r\n", "DPIx: 1e39\r\n"},
        {"QVTVersion: 4294967295\r\nInit: -2147483648\r\nDPIx: 3.4e38\r\nDPIy: -3.4e38\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const size_t before = messages.Texts().size();
        const auto newTexts = [&] {
            const auto texts = messages.Texts();
            return std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end());
        };
        sim->Script(Command::Status, Reply::Raw(std::string(c.lines) + rest + "OK\r\n"));
        QvtStatus s{};
        s.Lines = 31;
        if (c.refused != nullptr) {
            EXPECT_EQ(QVTGetStatus(&s), 2);
            EXPECT_EQ(s.Lines, 31);
            EXPECT_EQ(newTexts(), std::vector<std::string>{
                                      std::string("WARNING:  QCommGetStatus value out of range:\n\n\t") +
                                      c.refused + "\n"});
        } else {
            ASSERT_EQ(QVTGetStatus(&s), 0);
            EXPECT_EQ(s.QVTVersion, 4294967295u);
            EXPECT_EQ(s.Init, INT32_MIN);
            EXPECT_EQ(s.DPIx, 3.4e38f);
            EXPECT_EQ(s.DPIy, -3.4e38f);
            EXPECT_EQ(s.Lines, 2);
            EXPECT_TRUE(newTexts().empty());
        }
        EXPECT_EQ(QVTArm(), 0);
    }
}

TEST_F(DataRepliesTest, BareOkLeavesTheDestinationsAlone) {
    QvtStatus s{};
    s.Lines = 31;
    sim->Script(Command::Status, Reply::BareOk());
    EXPECT_EQ(QVTGetStatus(&s), 0);
    EXPECT_EQ(s.Lines, 31);

    BITMAP* image = reinterpret_cast<BITMAP*>(&s); // a sentinel, never dereferenced
    sim->Script(Command::GetImage, Reply::BareOk());
    EXPECT_EQ(QVTGetImage(&image), 0);
    EXPECT_EQ(image, reinterpret_cast<BITMAP*>(&s));

    EXPECT_EQ(QVTGetStatus(nullptr), 2); // whole block read, then refused
    EXPECT_EQ(QVTArm(), 0);
}

TEST_F(DataRepliesTest, DefectListsInEachUnitMode) {
    qvtsim::StatusValues values;
    values.dpiX = 254;
    values.dpiY = 127;
    sim->SetStatus(values);
    sim->SetDefects({{254, 127, 10, 20, 500}, {-3, 0, 1, 1, 1}});
    struct Case {
        int units;
        QvtDefectRecord first;
    };
    const Case cases[] = {
        {0, {254, 127, 10, 20, 500}},
        {1, {1, 1, float(10.0 / 254), float(20.0 / 127), float(500.0 / 254 / 127)}},
        {2,
         {25.4f, 25.4f, float(10.0 / 254 * 25.4), float(20.0 / 127 * 25.4),
          float(500.0 / 254 / 127 * 645.16)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        ASSERT_EQ(QVTSetUnits(c.units), 0);
        int count = 0;
        QvtDefectRecord* list = nullptr;
        ASSERT_EQ(QVTGetDefList(&count, &list), 0);
        ASSERT_EQ(count, 2);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list[0].X, c.first.X);
        EXPECT_EQ(list[0].Y, c.first.Y);
        EXPECT_EQ(list[0].XExtent, c.first.XExtent);
        EXPECT_EQ(list[0].YExtent, c.first.YExtent);
        EXPECT_EQ(list[0].Area, c.first.Area);
        EXPECT_LT(list[1].X, 0.0f);
        EXPECT_EQ(QVTDeleteDefList(list), 0);
    }
}

TEST_F(DataRepliesTest, EmptyAndLowerCaseDefectListHeaders) {
    QvtDefectRecord sentinel{};
    QvtDefectRecord* list = &sentinel;
    int count = 5;
    sim->Script(Command::GetDefectList, Reply::Raw("Number: 0\r\nOK\r\n"));
    ASSERT_EQ(QVTGetDefList(&count, &list), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, &sentinel); // untouched for an empty list

    std::string reply = "number:\t1\r\n";
    const int32_t raw[5] = {1, 2, 3, 4, 5};
    reply.append(reinterpret_cast<const char*>(raw), sizeof raw);
    sim->Script(Command::GetDefectList, Reply::Raw(reply + "OK\r\n"));
    ASSERT_EQ(QVTGetDefList(&count, &list), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].Area, 5.0f);
    QVTDeleteDefList(list);
}

TEST_F(DataRepliesTest, DefectListStopsAfterAFailedStatus) {
    sim->Script(Command::Status, Reply::Error({"busy"}));
    QvtDefectRecord sentinel{};
    QvtDefectRecord* list = &sentinel;
    int count = 0;
    EXPECT_EQ(QVTGetDefList(&count, &list), 2);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(sim->Requests(), std::vector<Command>{Command::Status});
}

TEST_F(DataRepliesTest, DefectListInInchesRefusesAZeroResolution) {
    qvtsim::StatusValues values;
    values.dpiX = 0;
    sim->SetStatus(values);
    sim->SetDefects({{10, 10, 1, 1, 1}});
    ASSERT_EQ(QVTSetUnits(1), 0);
    int count = 0;
    QvtDefectRecord* list = nullptr;
    EXPECT_EQ(QVTGetDefList(&count, &list), 2);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(QVTSetUnits(0), 0);
    EXPECT_EQ(QVTGetDefList(&count, &list), 0); // pixels need no resolution; the connection is intact
    EXPECT_EQ(count, 1);
    QVTDeleteDefList(list);
}

TEST_F(DataRepliesTest, ImagesArePaddedToFourBytesAndStoredBottomUp) {
    struct Case {
        uint32_t cols, rows, bytesPerPix;
        int32_t stride;
    };
    const Case cases[] = {{5, 2, 1, 8}, {5, 2, 2, 12}, {4, 3, 1, 4}, {1024, 1024, 2, 2048}, {3, 1, 4, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << "x" << c.bytesPerPix);
        qvtsim::Image sent;
        sent.cols = c.cols;
        sent.rows = c.rows;
        sent.bytesPerPix = c.bytesPerPix;
        for (size_t i = 0; i < size_t{c.cols} * c.rows * c.bytesPerPix; ++i) {
            sent.pixels.push_back(static_cast<char>(i * 31 + i / 7));
        }
        sim->SetImage(sent);
        BITMAP* image = nullptr;
        ASSERT_EQ(QVTGetImage(&image), 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->bmType, 0);
        EXPECT_EQ(image->bmWidth, int32_t(c.cols));
        EXPECT_EQ(image->bmHeight, int32_t(c.rows));
        EXPECT_EQ(image->bmWidthBytes, c.stride);
        EXPECT_EQ(image->bmPlanes, 1);
        EXPECT_EQ(image->bmBitsPixel, 8 * c.bytesPerPix);
        const size_t rowBytes = size_t{c.cols} * c.bytesPerPix;
        const auto* bits = static_cast<const char*>(image->bmBits);
        for (uint32_t r = 0; r < c.rows; ++r) {
            const char* stored = bits + size_t{c.rows - 1 - r} * c.stride;
            ASSERT_EQ(std::memcmp(stored, sent.pixels.data() + r * rowBytes, rowBytes), 0) << "row " << r;
        }
        EXPECT_EQ(QVTDeleteImage(image), 0);
    }
}

TEST_F(DataRepliesTest, RegionsOfEightAndTwelveBitsAreStoredBottomUp) {
    for (uint32_t bits : {8u, 12u}) {
        SCOPED_TRACE(bits);
        QvtRoi roi{};
        roi.Sensor = 1;
        roi.OffsetX = 30;
        roi.OffsetY = 40;
        roi.DimW = 100;
        roi.DimH = 5;
        roi.BitsPerPix = bits;
        ASSERT_EQ(QVTGetImageROI(&roi), 0);
        const uint32_t bytes = bits == 8 ? 1 : 2;
        EXPECT_EQ(roi.BytesPerPix, bytes);
        EXPECT_EQ(roi.BitsPerLine, 100 * bytes);
        EXPECT_EQ(roi.DimH, 5u);
        ASSERT_NE(roi.Pixels, nullptr);
        for (uint32_t y = 0; y < roi.DimH; ++y) {
            const unsigned char* row = roi.Pixels + size_t{roi.DimH - 1 - y} * roi.BitsPerLine;
            for (uint32_t x = 0; x < roi.DimW; x += 9) {
                unsigned value = bytes == 1 ? row[x] : row[2 * x] | row[2 * x + 1] << 8;
                ASSERT_EQ(value, qvtsim::PatternPixel(30 + x, 40 + y, bits)) << x << "," << y;
            }
        }
        EXPECT_EQ(QVTDeleteImageROI(&roi), 0);
        EXPECT_EQ(roi.Pixels, nullptr);
    }
}

TEST_F(DataRepliesTest, RegionReplyFieldsReplaceTheRequest) {
    qvtsim::RoiRegion region{4, 1, 2, 8, 3, 12, 2, 20}; // rows padded to 20 bytes
    sim->SetRoiOverride(region);
    QvtRoi roi{};
    roi.DimW = 100;
    roi.DimH = 100;
    roi.BitsPerPix = 8;
    ASSERT_EQ(QVTGetImageROI(&roi), 0);
    EXPECT_EQ(roi.Sensor, 4u);
    EXPECT_EQ(roi.DimW, 8u);
    EXPECT_EQ(roi.DimH, 3u);
    EXPECT_EQ(roi.BitsPerPix, 12u);
    EXPECT_EQ(roi.BitsPerLine, 20u);
    QVTDeleteImageROI(&roi);
}

TEST_F(DataRepliesTest, UnsupportedRegionsAreRefused) {
    // Requests in other formats are refused before anything is sent.
    for (uint32_t bits : {0u, 1u, 10u, 16u}) {
        QvtRoi roi{};
        roi.DimW = 10;
        roi.DimH = 10;
        roi.BitsPerPix = bits;
        EXPECT_EQ(QVTGetImageROI(&roi), 1) << bits;
        EXPECT_EQ(roi.BytesPerPix, 0u);
    }
    EXPECT_EQ(QVTGetImageROI(nullptr), 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sim->ReceivedBytes(), "");

    // Replies in other formats, or with rows shorter than DimW pixels, end with 2 and leave the record.
    const qvtsim::RoiRegion replies[] = {
        {0, 0, 0, 10, 2, 8, 2, 20}, {0, 0, 0, 10, 2, 12, 1, 10}, {0, 0, 0, 10, 2, 12, 2, 19}};
    for (const auto& reply : replies) {
        sim->SetRoiOverride(reply);
        QvtRoi roi{};
        roi.DimW = 10;
        roi.DimH = 2;
        roi.BitsPerPix = 8;
        EXPECT_EQ(QVTGetImageROI(&roi), 2);
        EXPECT_EQ(roi.BitsPerPix, 8u);
        EXPECT_EQ(roi.Pixels, nullptr);
        EXPECT_EQ(QVTArm(), 0); // the skipped rows were not taken as lines
    }
}

TEST_F(DataRepliesTest, RegionsNoSensorHoldsGetAnErrorReply) {
    const struct { uint32_t w, h; } regions[] = {{4294967295u, 4294967295u}, {16385, 1}, {1, 16385}};
    for (const auto& r : regions) {
        SCOPED_TRACE(r.w);
        QvtRoi roi{};
        roi.DimW = r.w;
        roi.DimH = r.h;
        roi.BitsPerPix = 8;
        EXPECT_EQ(QVTGetImageROI(&roi), 2);
        EXPECT_EQ(roi.Pixels, nullptr);
        EXPECT_EQ(QVTArm(), 0) << "the simulator carries on";
    }
}

// The simulator's side alone: what it answers to a region request as it comes off the wire.
TEST(SimulatorRegionRequest, LinesLongerThanTheRegionIsWideGetAnErrorReply) {
    const std::string fields =
        "GetImageROI\r\nSensor:  0\r\nOffsetX:  0\r\nOffsetY:  0\r\nDimW:  8\r\nDimH:  4\r\n"
        "BitsPerPix:  8\r\nBytesPerPix:  1\r\nBitsPerLine:  ";
    const struct {
        const char* bitsPerLine;
        size_t pixelBytes; // 0: an error reply
    } cases[] = {{"8", 4 * 8}, {"9", 0}, {"42949672", 0}};
    qvtsim::Simulator sim;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitsPerLine);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const std::string request = fields + c.bitsPerLine + "\r\n";
        ASSERT_EQ(::send(fds[1], request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        ::shutdown(fds[1], SHUT_WR);
        std::thread serve([&] {
            sim.ServeDescriptor(fds[0]);
            ::shutdown(fds[0], SHUT_RDWR);
        });
        std::string reply;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fds[1], buffer, sizeof buffer, 0)) > 0 && reply.size() < (1u << 20);)
            reply.append(buffer, static_cast<size_t>(n));
        ::shutdown(fds[1], SHUT_RDWR);
        serve.join();
        ::close(fds[0]);
        ::close(fds[1]);
        if (c.pixelBytes == 0) {
            EXPECT_EQ(reply.substr(0, 64), "Error\r\nRegion lines longer than its width\r\n")
                << reply.size() << " bytes";
        } else {
            ASSERT_GE(reply.size(), c.pixelBytes + 4);
            EXPECT_EQ(reply.substr(0, 15), "BitsPerLine:  8");
            EXPECT_EQ(reply.substr(reply.size() - 4), "OK\r\n");
            EXPECT_EQ(reply.size() - reply.find("Sensor:  0\r\n") - 12 - 4, c.pixelBytes);
        }
    }
}

} // namespace
