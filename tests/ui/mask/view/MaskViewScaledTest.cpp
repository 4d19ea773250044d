// The mask view on a screen of two device pixels to a logical one (offscreen, scaled by 2): its
// one-pixel lines reach the screen one device pixel wide, while clicks, the frame and the zone numbers
// stay where they are on a screen of one device pixel to a logical one.
//
// The document has a 600 x 400 sensor image mapped 1:1 onto the masks, a rectangle of boundary lines
// (100, 100)-(500, 300), a short line at y 40 above it, and upright lines inside it 20 pixels apart
// (mask pixels, y from the top). The view is 400 x 300 logical pixels; its first paint shows the mask
// at zoom 0.5 with the pan at (50, 50), so mask pixel (x, y) lies at client (50 + x / 2, 50 + y / 2).
#include "ui/mask/view/MaskView.h"

#include "MaskFixture.h"

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace document_test;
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
    std::vector<int> runs;
    int run = 0;
    for (int x = begin; x < end; ++x) {
        if (std::abs(qGray(image.pixel(x, y)) - 127) < 20) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}

} // namespace

class MaskViewScaledTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        AddRectangle(100, 100, 500, 300);
        AddLine({{100, 40}, {500, 40}});
        for (int k = 0; k < kUprights; ++k)
            AddLine({{kFirstUpright + kUprightStep * k, 150.0}, {kFirstUpright + kUprightStep * k, 250.0}});
        ASSERT_TRUE(doc->OnNewMask());
        ui->Clear();
        view = std::make_unique<MaskView>(*doc, nullptr);
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_EQ(view->devicePixelRatioF(), 2.0);
        Shown();
    }
    void TearDown() override {
        view.reset();
        MaskTest::TearDown();
    }

    // What the view shows now, in device pixels.
    QImage Shown() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<MaskView> view;
};

// Each upright line, one display pixel wide, is one device column at zoom 0.5 and at zoom 1; none is
// lost or drawn wider.
TEST_F(MaskViewScaledTest, OnePixelLinesAreOneDevicePixelWide) {
    for (double zoom : {0.5, 1.0}) {
        view->SetZoom(zoom);
        ASSERT_EQ(view->Geometry().Zoom(), zoom);
        const QImage shown = Shown();
        ASSERT_EQ(shown.devicePixelRatio(), 2.0);
        const QPoint first = view->MaskToClient({kFirstUpright, 400 - 200});
        const QPoint last = view->MaskToClient({kFirstUpright + kUprightStep * (kUprights - 1), 400 - 200});
        const std::vector<int> runs = GreyRuns(shown, 2 * first.y(), 2 * first.x() - 6, 2 * last.x() + 6);
        EXPECT_EQ(runs, std::vector<int>(kUprights, 1)) << "zoom " << zoom;
    }
}

// A shift-click seeds the zone at the mask pixel it would at one device pixel to a logical one, and
// the number is drawn there; a click on a line picks it; the frame lies where it did.
TEST_F(MaskViewScaledTest, ClicksFrameAndZoneNumbersLandWhereTheyDid) {
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, Client(300, 200));
    ASSERT_EQ(doc->ZoneSeeds2D[0].GetSize(), 2);
    EXPECT_EQ(doc->ZoneSeeds2D[0][0], 300.0f);
    EXPECT_EQ(doc->ZoneSeeds2D[0][1], 400.0f - 200.0f);

    const QImage shown = Shown();
    const auto green = [&shown](QPoint logical) {
        return shown.pixel(2 * logical.x(), 2 * logical.y()) == qRgb(0, 255, 0);
    };
    bool number = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 12; ++x)
            number = number || green(Client(300, 200) + QPoint(x, y));
    EXPECT_TRUE(number) << "zone number 1 beside the seed";
    for (int x : {47, 48, 49})
        EXPECT_TRUE(green({x, 150})) << "frame at " << x;
    EXPECT_FALSE(green({46, 150}));
    EXPECT_FALSE(green({50, 150}));

    QTest::mouseClick(view.get(), Qt::LeftButton, {}, Client(300, 40));
    Shown();
    EXPECT_EQ(doc->LineStates[0][1], document::kLineSelected);
}

// The widgets need the application object for the whole run.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
