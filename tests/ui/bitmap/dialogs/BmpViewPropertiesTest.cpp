// "BMP View Properties": the texts it opens with and what every way of closing keeps, the two fetch
// buttons against qvt-sim, and the histogram read back from the frame's pixels.
#include "BitmapDialogsFixture.h"
#include "support/DialogAnswer.h"
#include "support/LoopbackPort.h"

#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/BmpViewPropertiesDialog.h"
#include "ui/bitmap/dialogs/HistogramFrame.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QSize>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace bitmap_dialogs_test;
using qvtsim::Command;
using qvtsim::Reply;
using ui::bitmap::dialogs::BmpViewPropertiesDialog;

namespace {

QList<int> Values(const std::array<int, 4>& values) {
    return {values.begin(), values.end()};
}

QSize SizeOf(const CDib& image) {
    const imaging::DibSize size = image.GetDimensions();
    return {size.cx, size.cy};
}

// The frame's inside, read back: the rows a pixel column is dark in, from the top.
struct Column {
    int top = -1; // first dark row, -1 for none
};

std::vector<Column> DarkColumns(ui::bitmap::dialogs::HistogramFrame& frame) {
    const QImage image = frame.grab().toImage();
    const QRect inside = frame.contentsRect();
    std::vector<Column> columns(static_cast<std::size_t>(inside.width()));
    for (int x = 0; x < inside.width(); ++x)
        for (int y = 0; y < inside.height(); ++y)
            if (qGray(image.pixel(inside.left() + x, inside.top() + y)) < 64) {
                columns[static_cast<std::size_t>(x)].top = y;
                break;
            }
    return columns;
}

} // namespace

class BmpViewPropertiesTest : public QObject, BitmapDialogsTest {
    Q_OBJECT

    // Opens the dialog and lets act answer it as the operator.
    void Run(std::function<void(BmpViewPropertiesDialog&)> act) {
        test_support::DialogAnswer<BmpViewPropertiesDialog> answer(
            [act](BmpViewPropertiesDialog* d) { act(*d); });
        ui::bitmap::dialogs::RunBitmapViewProperties(*doc, *host);
        QVERIFY(answer.Done());
    }
    // The sensor of every image request, in order.
    QList<int> FetchedSensors() const {
        QList<int> sensors;
        static const std::regex field(R"(Sensor: (-?\d+))");
        for (const std::string& line : sim->RequestLines()) {
            std::smatch m;
            if (std::regex_search(line, m, field))
                sensors.push_back(std::stoi(m[1]));
        }
        return sensors;
    }

private slots:
    void init() {
        SetUp();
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
    void cleanup() { TearDown(); }

    // Whatever way the dialog closes, the typed image parameters reach the current sensor; the maximum
    // zoom is kept (setting and view) only when it is a number within 0.01 .. 4.0.
    void closingKeepsTheTypedValues_data() {
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<bool>("zoomTaken");
        QTest::addColumn<double>("zoomValue");
        QTest::newRow("2.0") << "2.0" << true << 2.0;
        QTest::newRow("0.25") << "0.25" << true << 0.25;
        QTest::newRow("4") << "4" << true << 4.0;
        QTest::newRow("0") << "0" << false << 0.0;
        QTest::newRow("abc") << "abc" << false << 0.0;
        QTest::newRow("8.0") << "8.0" << false << 0.0;
        QTest::newRow("0.001") << "0.001" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void closingKeepsTheTypedValues() {
        QFETCH(QString, zoom);
        QFETCH(bool, zoomTaken);
        QFETCH(double, zoomValue);
        profile->WriteProfileString(afx::kProfileSection, "MaximumZoom", "1.0");
        host->maximumZoom.reset();
        doc->SensorOffset = {9, -500, 9, 9};
        doc->SensorGain[1] = 2.0f;
        doc->SensorSample[1] = 1;
        ui->Clear();
        Run([&](BmpViewPropertiesDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("BMP View Properties"));
            QCOMPARE(d.MaximumZoomText(), QStringLiteral("1.0"));
            QCOMPARE(d.OffsetText(), QStringLiteral("-500"));
            QCOMPARE(d.GainText(), QStringLiteral("2.000000"));
            QCOMPARE(d.SampleText(), QStringLiteral("1"));
            Retype(d.ZoomBox()->lineEdit(), zoom);
            Retype(d.OffsetEdit(), "-320");
            Retype(d.GainEdit(), "1.5");
            Retype(d.SampleEdit(), "2");
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(doc->SensorOffset[1], -320);
        QCOMPARE_EQ(doc->SensorGain[1], 1.5f);
        QCOMPARE(doc->SensorSample[1], 2);
        QCOMPARE(doc->SensorOffset[0], 9); // only the current sensor
        const QString kept =
            QString::fromStdString(profile->GetProfileString(afx::kProfileSection, "MaximumZoom", "").str());
        if (zoomTaken) {
            QCOMPARE(kept, zoom);
            QVERIFY(host->maximumZoom.has_value());
            QCOMPARE_EQ(*host->maximumZoom, zoomValue);
            QVERIFY(ui->Messages().empty());
        } else {
            QCOMPARE(kept, QStringLiteral("1.0"));
            QVERIFY(!host->maximumZoom.has_value());
            QCOMPARE(
                MessageTexts(),
                QStringList{"The maximum zoom factor must be a number from 0.01 to 4.0.\nIt stays at 1.0."});
        }
    }

    // The parameter fields take numbers only: letters typed into them are dropped.
    void parameterFieldsTakeNumbersOnly() {
        Run([&](BmpViewPropertiesDialog& d) {
            Retype(d.OffsetEdit(), "-4x0");
            Retype(d.GainEdit(), "1,2.5");
            Retype(d.SampleEdit(), "3s");
            QCOMPARE(d.OffsetText(), QStringLiteral("-40"));
            QCOMPARE(d.GainText(), QStringLiteral("12.5"));
            QCOMPARE(d.SampleText(), QStringLiteral("3"));
            d.reject();
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(doc->SensorOffset[1], -40);
        QCOMPARE_EQ(doc->SensorGain[1], 12.5f);
        QCOMPARE(doc->SensorSample[1], 3);
    }

    // Both fetch buttons are refused while the line is connected: the fetch would withdraw the
    // certification and so close the line's connection.
    void fetchesAreRefusedWhileConnected_data() {
        QTest::addColumn<bool>("all");
        QTest::newRow("Current Sensor") << false;
        QTest::newRow("All Sensors") << true;
    }
    void fetchesAreRefusedWhileConnected() {
        QFETCH(bool, all);
        ConnectFirst();
        if (QTest::currentTestFailed())
            return;
        ui->Clear();
        bool stayedOpen = false;
        Run([&](BmpViewPropertiesDialog& d) {
            QTest::mouseClick(all ? d.AllSensorsButton() : d.CurrentSensorButton(), Qt::LeftButton);
            stayedOpen = d.isVisible();
            d.reject();
        });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(stayedOpen);
        QCOMPARE(MessageTexts(),
                 QStringList{"Sorry.  This button is not available while Varnolux is connected to QVT.\n"});
        QCOMPARE(Values(doc->SensorImageLive), (QList<int>{1, 1, 1, 1}));
        QCOMPARE(doc->Certified, 1);
        QVERIFY(QVTIsConnected());
        const auto requests = sim->Requests();
        QCOMPARE(std::count(requests.begin(), requests.end(), Command::GetImage), std::ptrdiff_t{0});
    }

    // The current sensor's image with the typed parameters; the other sensors count as without image,
    // the mask and the current style's texture are out of date and the certification is withdrawn.
    void currentSensorFetchesWithTheTypedParameters() {
        sim->SetImage(qvtsim::PatternImage(80, 60, 1));
        Run([&](BmpViewPropertiesDialog& d) {
            Retype(d.OffsetEdit(), "40");
            Retype(d.GainEdit(), "1.25");
            Retype(d.SampleEdit(), "2");
            QTest::mouseClick(d.CurrentSensorButton(), Qt::LeftButton);
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(SizeOf(*doc->SensorBitmaps[1]), QSize(80, 60));
        const auto params = sim->LastImageParams();
        QVERIFY(params.has_value());
        QCOMPARE(params->sensor, 1);
        QCOMPARE(params->offset, 40u);
        QCOMPARE_EQ(params->gain, 1.25f);
        QCOMPARE(params->xScale, 2u);
        QCOMPARE(Values(doc->SensorImageLive), (QList<int>{0, 1, 0, 0}));
        QCOMPARE(doc->MaskIsOld[2], 1);
        QCOMPARE(doc->TextureStale[2], 1); // the current body style's texture
        QCOMPARE(doc->Certified, 0);
        QCOMPARE(doc->CurrentSensor, 1);
    }

    void failedFetchLeavesTheImageNotValid() {
        sim->Script(Command::GetImage, Reply::Error({"Error", "No image"}));
        const CDib* before = doc->SensorBitmaps[1];
        Run([&](BmpViewPropertiesDialog& d) { QTest::mouseClick(d.CurrentSensorButton(), Qt::LeftButton); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(doc->SensorBitmaps[1], before);
        QCOMPARE(Values(doc->SensorImageLive), (QList<int>{0, 0, 0, 0}));
        QCOMPARE(MessageTexts(), QStringList{"Error getting image"});
    }

    void allSensorsFetchesEachSensorInTurn() {
        doc->CurrentSensor = 2;
        doc->SensorOffset.fill(-500);
        doc->SensorGain.fill(2.0f);
        doc->SensorSample.fill(1);
        Run([&](BmpViewPropertiesDialog& d) {
            Retype(d.OffsetEdit(), "77");
            QTest::mouseClick(d.AllSensorsButton(), Qt::LeftButton);
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(FetchedSensors(), (QList<int>{0, 1, 2, 3}));
        const auto requests = sim->Requests();
        QCOMPARE(std::count(requests.begin(), requests.end(), Command::GetImage), std::ptrdiff_t{4});
        for (std::size_t s = 0; s < 4; ++s) {
            const CaseNote note(QString("sensor %1").arg(s));
            QCOMPARE(SizeOf(*doc->SensorBitmaps[s]), QSize(64, 48));
        }
        QCOMPARE(Values(doc->SensorImageLive), (QList<int>{1, 1, 1, 1}));
        QCOMPARE(doc->CurrentSensor, 2);
        QCOMPARE(doc->SensorOffset[2], 77);
        QCOMPARE(doc->SensorOffset[0], -500);
        QCOMPARE(doc->Certified, 0);
        QCOMPARE(doc->MaskIsOld[2], 1);
        QCOMPARE(doc->TextureStale[2], 1);
        QCOMPARE(sim->Connections(), std::size_t{1}); // one connection for the four fetches
        ExpectClosed();
    }

    // Without a connection to the inspection system nothing is marked or fetched, and the dialog stays
    // up.
    void allSensorsRefusesWithoutAConnection() {
        UsePort(test_support::UnusedLoopbackPort());
        bool stayedOpen = false;
        Run([&](BmpViewPropertiesDialog& d) {
            QTest::mouseClick(d.AllSensorsButton(), Qt::LeftButton);
            stayedOpen = d.isVisible();
            d.reject();
        });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(stayedOpen);
        QCOMPARE(MessageTexts(), QStringList{"Connection to QVT failed"});
        QCOMPARE(Values(doc->SensorImageLive), (QList<int>{1, 1, 1, 1}));
        QCOMPARE(doc->Certified, 1);
        QCOMPARE(doc->CurrentSensor, 1);
    }

    // Square-root scale with the largest bin at the top; nothing for an image not read from a DAT file,
    // nor (and no division by zero) when every bin is empty.
    void histogramIsDrawnOnASquareRootScale() {
        CDib& image = *doc->SensorBitmaps[1];
        host->sensor = 1;
        ui::bitmap::dialogs::BmpViewPropertiesDialog dialog(*doc, 1);
        auto* frame = dialog.Histogram();
        dialog.show();
        const int w = frame->contentsRect().width();
        const int h = frame->contentsRect().height();

        image.datLow = -1;
        image.histogram.fill(100);
        for (const Column& c : DarkColumns(*frame))
            QCOMPARE(c.top, -1);

        image.datLow = 1000;
        image.datHigh = 3000;
        image.histogram.fill(0);
        const int peak = w / 2;    // pixel column of the peak
        const int quarter = w / 4; // a bin a quarter as high on the root scale
        image.histogram[static_cast<std::size_t>(peak * 4096 / w)] = 400;
        image.histogram[static_cast<std::size_t>(quarter * 4096 / w)] = 25;
        frame->repaint();
        const auto columns = DarkColumns(*frame);
        QCOMPARE(columns[static_cast<std::size_t>(peak)].top, 0); // the largest bin touches the top
        QCOMPARE(columns[static_cast<std::size_t>(quarter)].top,
                 h - h / 4); // sqrt(25) / sqrt(400) of the height
        QCOMPARE(columns[static_cast<std::size_t>(w - 10)].top,
                 -1); // empty bins lie on the line below the frame

        image.histogram.fill(0);
        frame->repaint();
        for (const Column& c : DarkColumns(*frame))
            QVERIFY2(c.top == -1 || c.top == h - 1, qPrintable(QString::number(c.top)));
    }
};

QTEST_MAIN(BmpViewPropertiesTest)
#include "BmpViewPropertiesTest.moc"
