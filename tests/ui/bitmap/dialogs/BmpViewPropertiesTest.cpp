// "BMP View Properties": the texts it opens with and what every way of closing keeps, the two fetch
// buttons against qvt-sim, and the histogram read back from the frame's pixels.
#include "GoogleTestFixture.h"
#include "support/DialogAnswer.h"

#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/BmpViewPropertiesDialog.h"
#include "ui/bitmap/dialogs/HistogramFrame.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <regex>

namespace bitmap_dialogs_test {
namespace {

using qvtsim::Command;
using qvtsim::Reply;
using ui::bitmap::dialogs::BmpViewPropertiesDialog;

class BmpViewPropertiesTest : public BitmapDialogsTest {
protected:
    void SetUp() override {
        BitmapDialogsTest::SetUp();
        doc->CurrentSensor = 1;
        doc->SensorOffset[1] = -500;
        doc->SensorGain[1] = 2.0f;
        doc->SensorSample[1] = 1;
        doc->CurrentStyle = 2;
        doc->StyleCount = 3;
        doc->TextureStale.fill(0);
        doc->MaskIsOld.fill(0);
        doc->SensorImageLive.fill(1);
        doc->Certified = 1;
    }
    void Run(std::function<void(BmpViewPropertiesDialog&)> act) {
        test_support::DialogAnswer<BmpViewPropertiesDialog> answer(
            [act](BmpViewPropertiesDialog* d) { act(*d); });
        ui::bitmap::dialogs::RunBitmapViewProperties(*doc, host);
        EXPECT_TRUE(answer.Done());
    }
    // The sensor of every image request, in order.
    std::vector<int> FetchedSensors() const {
        std::vector<int> sensors;
        static const std::regex field(R"(Sensor: (-?\d+))");
        for (const std::string& line : sim.RequestLines()) {
            std::smatch m;
            if (std::regex_search(line, m, field))
                sensors.push_back(std::stoi(m[1]));
        }
        return sensors;
    }
};

// Whatever way the dialog closes, the typed image parameters reach the current sensor; the maximum
// zoom is kept (setting and view) only when it is a number within 0.01 .. 4.0.
TEST_F(BmpViewPropertiesTest, ClosingKeepsTheTypedValues) {
    struct Case {
        const char* zoom;
        bool zoomTaken;
        double zoomValue;
    } cases[] = {
        {"2.0", true, 2.0}, {"0.25", true, 0.25}, {"4", true, 4.0},    {"0", false, 0},
        {"abc", false, 0},  {"8.0", false, 0},    {"0.001", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        profile->WriteProfileString(afx::kProfileSection, "MaximumZoom", "1.0");
        host.maximumZoom.reset();
        doc->SensorOffset = {9, -500, 9, 9};
        doc->SensorGain[1] = 2.0f;
        doc->SensorSample[1] = 1;
        ui->Clear();
        Run([&](BmpViewPropertiesDialog& d) {
            EXPECT_EQ(d.windowTitle(), "BMP View Properties");
            EXPECT_EQ(d.MaximumZoomText(), "1.0");
            EXPECT_EQ(d.OffsetText(), "-500");
            EXPECT_EQ(d.GainText(), "2.000000");
            EXPECT_EQ(d.SampleText(), "1");
            Retype(d.ZoomBox()->lineEdit(), c.zoom);
            Retype(d.OffsetEdit(), "-320");
            Retype(d.GainEdit(), "1.5");
            Retype(d.SampleEdit(), "2");
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_EQ(doc->SensorOffset[1], -320);
        EXPECT_FLOAT_EQ(doc->SensorGain[1], 1.5f);
        EXPECT_EQ(doc->SensorSample[1], 2);
        EXPECT_EQ(doc->SensorOffset[0], 9) << "only the current sensor";
        if (c.zoomTaken) {
            EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "MaximumZoom", "").str(), c.zoom);
            ASSERT_TRUE(host.maximumZoom.has_value());
            EXPECT_DOUBLE_EQ(*host.maximumZoom, c.zoomValue);
            EXPECT_TRUE(ui->Messages().empty());
        } else {
            EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "MaximumZoom", "").str(), "1.0");
            EXPECT_FALSE(host.maximumZoom.has_value());
            ASSERT_EQ(ui->Messages().size(), 1u);
            EXPECT_EQ(ui->Messages()[0].text.str(),
                      "The maximum zoom factor must be a number from 0.01 to 4.0.\nIt stays at 1.0.");
        }
    }
}

// The parameter fields take numbers only: letters typed into them are dropped.
TEST_F(BmpViewPropertiesTest, ParameterFieldsTakeNumbersOnly) {
    Run([&](BmpViewPropertiesDialog& d) {
        Retype(d.OffsetEdit(), "-4x0");
        Retype(d.GainEdit(), "1,2.5");
        Retype(d.SampleEdit(), "3s");
        EXPECT_EQ(d.OffsetText(), "-40");
        EXPECT_EQ(d.GainText(), "12.5");
        EXPECT_EQ(d.SampleText(), "3");
        d.reject();
    });
    EXPECT_EQ(doc->SensorOffset[1], -40);
    EXPECT_FLOAT_EQ(doc->SensorGain[1], 12.5f);
    EXPECT_EQ(doc->SensorSample[1], 3);
}

// Both fetch buttons are refused while the line is connected: the fetch would withdraw the
// certification and so close the line's connection.
TEST_F(BmpViewPropertiesTest, FetchesAreRefusedWhileConnected) {
    ConnectFirst();
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "All Sensors" : "Current Sensor");
        ui->Clear();
        bool stayedOpen = false;
        Run([&](BmpViewPropertiesDialog& d) {
            QTest::mouseClick(all ? d.AllSensorsButton() : d.CurrentSensorButton(), Qt::LeftButton);
            stayedOpen = d.isVisible();
            d.reject();
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{
                      "Sorry.  This button is not available while Varnolux is connected to QVT.\n"});
        EXPECT_EQ(doc->SensorImageLive, (std::array{1, 1, 1, 1}));
        EXPECT_EQ(doc->Certified, 1);
        EXPECT_TRUE(QVTIsConnected());
        const auto requests = sim.Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), Command::GetImage), 0);
    }
}

// The current sensor's image with the typed parameters; the other sensors count as without image, the
// mask and the current style's texture are out of date and the certification is withdrawn.
TEST_F(BmpViewPropertiesTest, CurrentSensorFetchesWithTheTypedParameters) {
    sim.SetImage(qvtsim::PatternImage(80, 60, 1));
    Run([&](BmpViewPropertiesDialog& d) {
        Retype(d.OffsetEdit(), "40");
        Retype(d.GainEdit(), "1.25");
        Retype(d.SampleEdit(), "2");
        QTest::mouseClick(d.CurrentSensorButton(), Qt::LeftButton);
    });
    EXPECT_EQ(doc->SensorBitmaps[1]->GetDimensions(), (imaging::DibSize{80, 60}));
    const auto params = sim.LastImageParams();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->sensor, 1);
    EXPECT_EQ(params->offset, 40u);
    EXPECT_FLOAT_EQ(params->gain, 1.25f);
    EXPECT_EQ(params->xScale, 2u);
    EXPECT_EQ(doc->SensorImageLive, (std::array{0, 1, 0, 0}));
    EXPECT_EQ(doc->MaskIsOld[2], 1);
    EXPECT_EQ(doc->TextureStale[2], 1) << "the current body style's texture";
    EXPECT_EQ(doc->Certified, 0);
    EXPECT_EQ(doc->CurrentSensor, 1);
}

TEST_F(BmpViewPropertiesTest, FailedFetchLeavesTheImageNotValid) {
    sim.Script(Command::GetImage, Reply::Error({"Error", "No image"}));
    const CDib* before = doc->SensorBitmaps[1];
    Run([&](BmpViewPropertiesDialog& d) { QTest::mouseClick(d.CurrentSensorButton(), Qt::LeftButton); });
    EXPECT_EQ(doc->SensorBitmaps[1], before);
    EXPECT_EQ(doc->SensorImageLive, (std::array{0, 0, 0, 0}));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error getting image"});
}

TEST_F(BmpViewPropertiesTest, AllSensorsFetchesEachSensorInTurn) {
    doc->CurrentSensor = 2;
    doc->SensorOffset.fill(-500);
    doc->SensorGain.fill(2.0f);
    doc->SensorSample.fill(1);
    Run([&](BmpViewPropertiesDialog& d) {
        Retype(d.OffsetEdit(), "77");
        QTest::mouseClick(d.AllSensorsButton(), Qt::LeftButton);
    });
    EXPECT_EQ(FetchedSensors(), (std::vector<int>{0, 1, 2, 3}));
    const auto requests = sim.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Command::GetImage), 4);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(doc->SensorBitmaps[static_cast<size_t>(s)]->GetDimensions(), (imaging::DibSize{64, 48}))
            << s;
    EXPECT_EQ(doc->SensorImageLive, (std::array{1, 1, 1, 1}));
    EXPECT_EQ(doc->CurrentSensor, 2);
    EXPECT_EQ(doc->SensorOffset[2], 77);
    EXPECT_EQ(doc->SensorOffset[0], -500);
    EXPECT_EQ(doc->Certified, 0);
    EXPECT_EQ(doc->MaskIsOld[2], 1);
    EXPECT_EQ(doc->TextureStale[2], 1);
    EXPECT_EQ(sim.Connections(), 1u) << "one connection for the four fetches";
    ExpectClosed();
}

// Without a connection to the inspection system nothing is marked or fetched, and the dialog stays up.
TEST_F(BmpViewPropertiesTest, AllSensorsRefusesWithoutAConnection) {
    UsePort(test_support::UnusedLoopbackPort());
    bool stayedOpen = false;
    Run([&](BmpViewPropertiesDialog& d) {
        QTest::mouseClick(d.AllSensorsButton(), Qt::LeftButton);
        stayedOpen = d.isVisible();
        d.reject();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Connection to QVT failed"});
    EXPECT_EQ(doc->SensorImageLive, (std::array{1, 1, 1, 1}));
    EXPECT_EQ(doc->Certified, 1);
    EXPECT_EQ(doc->CurrentSensor, 1);
}

// The frame's inside, read back: the rows a pixel column is dark in, from the top.
struct Column {
    int top = -1; // first dark row, -1 for none
};

std::vector<Column> DarkColumns(ui::bitmap::dialogs::HistogramFrame& frame) {
    const QImage image = frame.grab().toImage();
    const QRect inside = frame.contentsRect();
    std::vector<Column> columns(static_cast<size_t>(inside.width()));
    for (int x = 0; x < inside.width(); ++x)
        for (int y = 0; y < inside.height(); ++y)
            if (qGray(image.pixel(inside.left() + x, inside.top() + y)) < 64) {
                columns[static_cast<size_t>(x)].top = y;
                break;
            }
    return columns;
}

// Square-root scale with the largest bin at the top; nothing for an image not read from a DAT file, nor
// (and no division by zero) when every bin is empty.
TEST_F(BmpViewPropertiesTest, HistogramIsDrawnOnASquareRootScale) {
    CDib& image = *doc->SensorBitmaps[1];
    host.sensor = 1;
    ui::bitmap::dialogs::BmpViewPropertiesDialog dialog(*doc, 1);
    auto* frame = dialog.Histogram();
    dialog.show();
    const int w = frame->contentsRect().width();
    const int h = frame->contentsRect().height();

    image.datLow = -1;
    image.histogram.fill(100);
    for (const Column& c : DarkColumns(*frame))
        EXPECT_EQ(c.top, -1);

    image.datLow = 1000;
    image.datHigh = 3000;
    image.histogram.fill(0);
    const int peak = w / 2;    // pixel column of the peak
    const int quarter = w / 4; // a bin a quarter as high on the root scale
    image.histogram[static_cast<size_t>(peak * 4096 / w)] = 400;
    image.histogram[static_cast<size_t>(quarter * 4096 / w)] = 25;
    frame->repaint();
    const auto columns = DarkColumns(*frame);
    EXPECT_EQ(columns[static_cast<size_t>(peak)].top, 0) << "the largest bin touches the top";
    EXPECT_EQ(columns[static_cast<size_t>(quarter)].top, h - h / 4) << "sqrt(25) / sqrt(400) of the height";
    EXPECT_EQ(columns[static_cast<size_t>(w - 10)].top, -1) << "empty bins lie on the line below the frame";

    image.histogram.fill(0);
    frame->repaint();
    for (const Column& c : DarkColumns(*frame))
        EXPECT_TRUE(c.top == -1 || c.top == h - 1) << c.top;
}

} // namespace
} // namespace bitmap_dialogs_test
