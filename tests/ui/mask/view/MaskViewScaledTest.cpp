// The mask view on a screen of two device pixels to a logical one (offscreen, scaled by 2): its
// one-pixel lines reach the screen one device pixel wide, while clicks, the frame and the zone numbers
// stay where they are on a screen of one device pixel to a logical one.
//
// The document has a 600 x 400 sensor image mapped 1:1 onto the masks, a rectangle of boundary lines
// (100, 100)-(500, 300), a short line at y 40 above it, and upright lines inside it 20 pixels apart
// (mask pixels, y from the top). The view is 400 x 300 logical pixels; its first paint shows the mask
// at zoom 0.5 with the pan at (50, 50), so mask pixel (x, y) lies at client (50 + x / 2, 50 + y / 2).
#include "ui/mask/view/MaskView.h"

#include "support/DocumentSurroundings.h"
#include "support/MaskDocument.h"

#include "UiTestSupport.h"

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <vector>

using ui::mask::view::MaskView;

namespace {

constexpr int kFirstUpright = 150;
constexpr int kUprightStep = 20;
constexpr int kUprights = 15;

QPoint Client(int maskX, int maskYFromTop) {
    return {50 + maskX / 2, 50 + maskYFromTop / 2};
}

// The widths of the runs of line grey (127) in device row y of image, from column begin to end.
std::vector<int> GreyRuns(const QImage& image, int y, int begin, int end) {
    return ui_test::PixelRuns(image, y, begin, end,
                              [](QRgb pixel) { return std::abs(qGray(pixel) - 127) < 20; });
}

} // namespace

class MaskViewScaledTest : public QObject {
    Q_OBJECT

    // What the view shows now, in device pixels.
    QImage Shown() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<test_support::ScopedDocumentSurroundings> surroundings;
    std::unique_ptr<CVarnoluxDoc> doc;
    std::unique_ptr<MaskView> view;

private slots:
    void init() {
        surroundings = std::make_unique<test_support::ScopedDocumentSurroundings>();
        doc = std::make_unique<CVarnoluxDoc>();
        test_support::UseIdentityCalibration(*doc);
        test_support::UseSensorImage(*doc, 600, 400);
        test_support::AddRectangle(*doc, 100, 100, 500, 300);
        test_support::AddLine(*doc, {{100, 40}, {500, 40}});
        for (int k = 0; k < kUprights; ++k)
            test_support::AddLine(
                *doc, {{kFirstUpright + kUprightStep * k, 150.0}, {kFirstUpright + kUprightStep * k, 250.0}});
        QVERIFY(doc->OnNewMask());
        surroundings->ui->Clear();
        view = std::make_unique<MaskView>(*doc, nullptr);
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->devicePixelRatioF(), 2.0);
        Shown();
    }
    void cleanup() {
        view.reset();
        doc.reset();
        surroundings.reset();
    }

    // Each upright line, one display pixel wide, is one device column at zoom 0.5 and at zoom 1;
    // none is lost or drawn wider.
    void onePixelLinesAreOneDevicePixelWide_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("zoom 0.5") << 0.5;
        QTest::newRow("zoom 1") << 1.0;
    }
    void onePixelLinesAreOneDevicePixelWide() {
        QFETCH(double, zoom);
        view->SetZoom(zoom);
        QCOMPARE(view->Geometry().Zoom(), zoom);
        const QImage shown = Shown();
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        const QPoint first = view->MaskToClient({kFirstUpright, 400 - 200});
        const QPoint last = view->MaskToClient({kFirstUpright + kUprightStep * (kUprights - 1), 400 - 200});
        const std::vector<int> runs = GreyRuns(shown, 2 * first.y(), 2 * first.x() - 6, 2 * last.x() + 6);
        QCOMPARE(runs, std::vector<int>(kUprights, 1));
    }

    // A shift-click seeds the zone at the mask pixel it would at one device pixel to a logical one,
    // and the number is drawn there; a click on a line picks it; the frame lies where it did.
    void clicksFrameAndZoneNumbersLandWhereTheyDid() {
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, Client(300, 200));
        QCOMPARE(doc->ZoneSeeds2D[0].GetSize(), 2);
        QCOMPARE(doc->ZoneSeeds2D[0][0], 300.0f);
        QCOMPARE(doc->ZoneSeeds2D[0][1], 400.0f - 200.0f);

        const QImage shown = Shown();
        const auto green = [&shown](QPoint logical) {
            return shown.pixel(2 * logical.x(), 2 * logical.y()) == qRgb(0, 255, 0);
        };
        bool number = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 12; ++x)
                number = number || green(Client(300, 200) + QPoint(x, y));
        QVERIFY2(number, "zone number 1 beside the seed");
        for (int x : {47, 48, 49})
            QVERIFY2(green({x, 150}), qPrintable(QString("frame at %1").arg(x)));
        QVERIFY(!green({46, 150}));
        QVERIFY(!green({50, 150}));

        QTest::mouseClick(view.get(), Qt::LeftButton, {}, Client(300, 40));
        Shown();
        QCOMPARE(doc->LineStates[0][1], document::kLineSelected);
    }
};

QTEST_MAIN(MaskViewScaledTest)
#include "MaskViewScaledTest.moc"
