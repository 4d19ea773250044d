// The whole-image fetch of the current sensor against qvt-sim: the new bitmap, the image request
// sent, the connection pattern, and images that must leave the old bitmap in place.
#include "FetchFixture.h"

namespace document_test {
namespace {

using qvtsim::Command;
using qvtsim::Reply;

class SensorImageFetchTest : public FetchTest {
protected:
    void SetUp() override {
        FetchTest::SetUp();
        doc->CurrentSensor = 2;
        doc->SensorSample[2] = 3;
        doc->SensorGain[2] = 1.5f;
        doc->SensorOffset[2] = 40;
        doc->TextureStale.fill(0);
    }
};

TEST_F(SensorImageFetchTest, ImageReplacesTheCurrentSensorsBitmap) {
    sim.SetImage(qvtsim::PatternImage(641, 480, 1));
    const CDib* others[3] = {doc->SensorBitmaps[0], doc->SensorBitmaps[1], doc->SensorBitmaps[3]};
    const int revision = doc->CadRevision;

    EXPECT_EQ(doc->GetQvtSensorImage(), 1);

    const CDib* bitmap = doc->SensorBitmaps[2];
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetDimensions(), (imaging::DibSize{641, 480}));
    EXPECT_EQ(bitmap->BitCount(), 8);
    EXPECT_EQ(bitmap->RowStride(), 644);
    EXPECT_TRUE(bitmap->HasPalette());
    // The simulator sends the top row first; the bitmap keeps the bottom row first.
    for (auto [x, y] : {std::pair{0, 0}, {640, 0}, {0, 479}, {640, 479}, {321, 200}})
        EXPECT_EQ(bitmap->GetPixel(x, y), qvtsim::PatternPixel(static_cast<uint32_t>(x), 479u - y, 8))
            << x << "," << y;
    EXPECT_EQ((std::array{doc->SensorBitmaps[0], doc->SensorBitmaps[1], doc->SensorBitmaps[3]}),
              (std::array<CDib*, 3>{const_cast<CDib*>(others[0]), const_cast<CDib*>(others[1]),
                                    const_cast<CDib*>(others[2])}));

    EXPECT_EQ(doc->CadRevision, revision + 1);
    EXPECT_EQ(bitmapView.invalidated, 1);
    EXPECT_EQ(cadView.invalidated, 1);
    EXPECT_EQ(doc->TextureStale[static_cast<size_t>(doc->CurrentStyle)], 1);
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_EQ(ui->WaitCursorDepth(), 0);

    const auto params = sim.LastImageParams();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->sensor, 2);
    EXPECT_EQ(params->xScale, 3u);
    EXPECT_EQ(params->yScale, 3u);
    EXPECT_EQ(params->offset, 40u);
    EXPECT_FLOAT_EQ(params->gain, 1.5f);
    EXPECT_EQ(sim.Requests(),
              (std::vector<Command>{Command::Status, Command::SetImageParams, Command::GetImage}));
    ExpectClosed();
}

TEST_F(SensorImageFetchTest, StandingConnectionStaysOpen) {
    ConnectFirst();
    EXPECT_EQ(doc->GetQvtSensorImage(), 1);
    EXPECT_EQ(doc->SensorBitmaps[2]->GetDimensions(), (imaging::DibSize{64, 48}));
    EXPECT_TRUE(QVTIsConnected());
    EXPECT_TRUE(sim.Connected());
    EXPECT_EQ(sim.Connections(), 1u);
}

// Whatever goes wrong, the sensor keeps the very bitmap it had and the result is 0.
TEST_F(SensorImageFetchTest, ImageNotDeliveredLeavesTheBitmap) {
    const std::string header = "Cols:  64\r\nRows:  48\r\nBytesPerPix:  1\r\n";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"no connection", [&] { UsePort(UnusedLoopbackPort()); }, {"Connection to QVT failed"}},
        {"error reply",
         [&] { sim.Script(Command::GetImage, Reply::Error({"No image"})); },
         {"Error getting image"}},
        {"image cut short",
         [&] {
             Reply r = Reply::Raw(header + std::string(1000, '\x7f'));
             r.closeAfter = true;
             sim.Script(Command::GetImage, r);
         },
         {"Error getting image"}},
        {"two bytes a pixel",
         [&] { sim.SetImage(qvtsim::PatternImage(64, 48, 2)); },
         {"Error getting image"}},
        {"larger than the installation accepts",
         [&] {
             QvtLinkConfig config;
             QvtLinkGetConfig(&config);
             config.maxImageBytes = 1000;
             QvtLinkSetConfig(&config);
         },
         {"Error getting image"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        doc->CurrentSensor = 2;
        doc->TextureStale.fill(0);
        c.arrange();
        CDib* before = doc->SensorBitmaps[2];
        const std::vector<uint8_t> pixels(before->Bits(), before->Bits() + before->ImageSize());
        const int revision = doc->CadRevision;

        EXPECT_EQ(doc->GetQvtSensorImage(), 0);

        EXPECT_EQ(doc->SensorBitmaps[2], before);
        EXPECT_EQ(std::vector<uint8_t>(before->Bits(), before->Bits() + before->ImageSize()), pixels);
        EXPECT_EQ(before->GetDimensions(), (imaging::DibSize{300, 200}));
        EXPECT_EQ(doc->CadRevision, revision);
        EXPECT_EQ(bitmapView.invalidated, 0);
        EXPECT_EQ(doc->TextureStale[0], 0);
        EXPECT_EQ(MessageTexts(), c.messages);
        ExpectClosed();
    }
}

} // namespace
} // namespace document_test
