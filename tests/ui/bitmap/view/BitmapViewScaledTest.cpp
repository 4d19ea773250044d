// The sensor bitmap view on a screen of two device pixels to a logical one (offscreen, scaled by 2):
// zoomed out, every image column still reaches the screen as one sharp device column.

#include "BitmapTestSupport.h"
#include "UiTestSupport.h"

#include "ui/bitmap/view/BitmapView.h"

#include "document/VarnoluxDoc.h"

#include <QtTest>

#include <cstdint>
#include <vector>

namespace {

using namespace bitmap_test;

// The runs of light pixels (grey above 120) in row y of image, from column begin to end: their widths.
std::vector<int> LightRuns(const QImage& image, int y, int begin, int end) {
    return ui_test::PixelRuns(image, y, begin, end, [](QRgb pixel) { return qGray(pixel) > 120; });
}

} // namespace

class BitmapViewScaledTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::TestHome> home;

private slots:
    void init() { home = std::make_unique<ui_test::TestHome>(); }
    void cleanup() { home.reset(); }

    // Light columns one image pixel wide, 7 apart: at zoom 1 each is two device columns, at zoom 0.5 one,
    // and none is lost or drawn wider.
    void thinColumnsStaySharp_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("width");
        QTest::newRow("zoom 1") << 1.0 << 2;
        QTest::newRow("zoom 0.5") << 0.5 << 1;
    }
    void thinColumnsStaySharp() {
        QFETCH(double, zoom);
        QFETCH(int, width);
        auto doc = MakeDocument();
        CDib* image = doc->SensorBitmaps[0];
        int columns = 0;
        for (int x = 3; x < image->Width(); x += 7)
            ++columns;
        for (int y = 0; y < image->Height(); ++y) {
            std::uint8_t* row = image->Bits() + static_cast<std::size_t>(y) * image->RowStride();
            for (int x = 3; x < image->Width(); x += 7)
                row[x] = 220;
        }
        auto view = ShowView(*doc);
        QVERIFY(view);
        QCOMPARE(view->devicePixelRatioF(), 2.0);
        view->SetZoom(zoom);
        QCOMPARE(view->Geometry().Zoom(), zoom);
        const QImage shown = view->grab().toImage();
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        // The image's device columns start at twice the pan and span 2 * zoom * its width.
        const int left = 2 * view->Geometry().PanX();
        const int top = 2 * view->Geometry().PanY();
        const int end = left + static_cast<int>(2.0 * zoom * image->Width());
        const std::vector<int> runs =
            LightRuns(shown, top + static_cast<int>(zoom * image->Height()), left, end);
        QCOMPARE(static_cast<int>(runs.size()), columns);
        for (int run : runs)
            QCOMPARE(run, width);
    }
};

QTEST_MAIN(BitmapViewScaledTest)
#include "BitmapViewScaledTest.moc"
