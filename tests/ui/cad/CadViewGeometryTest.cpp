// The CAD view's projection, view fitting, zoom steps and print sizes.
#include "ui/cad/CadProjection.h"
#include "ui/cad/CadViewState.h"
#include "ui/cad/PrintLayout.h"

#include "AlmostEqual.h"
#include "kit/IwExtent.h"

#include <QTest>

#include <cmath>

using namespace ui::cad;

namespace {

IwVector3d Apply(const double m[16], const IwVector3d& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

bool Near(const IwVector3d& a, const IwVector3d& b) {
    return std::abs(a.x - b.x) <= 1e-9 && std::abs(a.y - b.y) <= 1e-9 && std::abs(a.z - b.z) <= 1e-9;
}

QByteArray Shown(const IwVector3d& a) {
    return QStringLiteral("(%1, %2, %3)")
        .arg(a.x, 0, 'g', 17)
        .arg(a.y, 0, 'g', 17)
        .arg(a.z, 0, 'g', 17)
        .toUtf8();
}

} // namespace

class CadViewGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void projectionOnePixelSpansTwoOverZoomUnitsAndPanMovesTheWindow() {
        CadViewState state;
        state.zoom = 4.0f;
        state.panX = 10.0f;
        state.panY = -3.0f;
        const ClientRect rect = GrownClientRect(398, 198);
        const OrthoBox box = ProjectionFor(state, rect);
        QCOMPARE_EQ(state.screenWidth, 400.0f);
        QCOMPARE_EQ(state.screenHeight, 200.0f);
        QCOMPARE_EQ(state.screenCentreX, 199.0f);
        QCOMPARE_ALMOST(box.left, -100.0 - 10.0);
        QCOMPARE_ALMOST(box.right, 100.0 - 10.0);
        QCOMPARE_ALMOST(box.bottom, -50.0 - 3.0);
        QCOMPARE_ALMOST(box.top, 50.0 - 3.0);
        QCOMPARE_ALMOST(box.nearZ, -20000.0);
        QCOMPARE_ALMOST(box.farZ, 20000.0);
    }

    void projectionModelViewTurnsAboutXThenYThenZAndMovesBackByTheDistance() {
        CadViewState state;
        state.centre[0] = 1.0;
        state.distance = 100.0f;
        double m[16];
        ModelViewMatrix(state, m);
        IwVector3d moved = Apply(m, {3, 2, 1});
        QVERIFY2(Near(moved, {2, 2, -99}), Shown(moved).constData());

        state.angles[1] = 90.0; // +x onto -z
        ModelViewMatrix(state, m);
        moved = Apply(m, {2, 0, 0});
        QVERIFY2(Near(moved, {0, 0, -101}), Shown(moved).constData());

        state.angles[0] = 90.0; // y onto z first, then that z onto x
        ModelViewMatrix(state, m);
        moved = Apply(m, {1, 1, 0});
        QVERIFY2(Near(moved, {1, 0, -100}), Shown(moved).constData());
    }

    void projectionZoomNeverReachesZeroOrFlips() {
        CadViewState state;
        state.zoom = 0.0f;
        const OrthoBox zero = ProjectionFor(state, GrownClientRect(100, 100));
        QVERIFY(std::isfinite(zero.left));
        QCOMPARE_LT(zero.left, zero.right);
        state.zoom = -2.0f;
        const OrthoBox negative = ProjectionFor(state, GrownClientRect(100, 100));
        QCOMPARE_LT(negative.left, negative.right);
        QCOMPARE_LT(negative.bottom, negative.top);
        QCOMPARE_EQ(ClampZoom(std::nan("")), 1.0f);
    }

    void wheelNotchesMultiplyByPowersOfOnePointOne() {
        QCOMPARE_ALMOST(ZoomByWheel(2.0f, 120), 2.2f);
        QCOMPARE_ALMOST(ZoomByWheel(2.2f, -120), 2.0f);
        QCOMPARE_ALMOST(ZoomByWheel(1.0f, 360), static_cast<float>(std::pow(1.1, 3)));
        // The old linear step made these zero or negative.
        QCOMPARE_GT(ZoomByWheel(1.0f, -1200), 0.0f);
        QCOMPARE_GT(ZoomByWheel(1.0f, -12000), 0.0f);
        QCOMPARE_EQ(ZoomByWheel(1.0f, -1200000), kMinZoom);
        QCOMPARE_EQ(ZoomByWheel(1.0f, 1200000), kMaxZoom);
    }

    void viewFullFitsTheExtentIntoTheSmallerSideOfTheView() {
        CadViewState state;
        state.panX = 5.0f;
        state.centre[2] = 7.0;
        const ClientRect rect = GrownClientRect(398, 198); // 400 x 200 grown
        IwExtent3d extent(IwVector3d(-10, 0, 0), IwVector3d(30, 20, 4));
        FitView(state, rect, &extent);
        QCOMPARE_EQ(state.panX, 0.0f);
        QCOMPARE_EQ(state.centre[0], 10.0);
        QCOMPARE_EQ(state.centre[1], 10.0);
        QCOMPARE_EQ(state.centre[2], 2.0);
        QCOMPARE_ALMOST(state.zoom, 200.0f / 40.0f);
    }

    void viewFullWithNoOrAFlatExtentResetsPanAndZoomWithoutDividingByZero() {
        const ClientRect rect = GrownClientRect(100, 100);
        CadViewState none;
        none.zoom = 3.0f;
        none.panY = 4.0f;
        none.centre[0] = 9.0;
        FitView(none, rect, nullptr);
        QCOMPARE_EQ(none.zoom, 1.0f);
        QCOMPARE_EQ(none.panY, 0.0f);
        QCOMPARE_EQ(none.centre[0], 9.0);

        CadViewState point;
        IwExtent3d single(IwVector3d(5, 6, 7), IwVector3d(5, 6, 7));
        FitView(point, rect, &single);
        QCOMPARE_EQ(point.zoom, 1.0f);
        QCOMPARE_EQ(point.centre[1], 6.0);

        CadViewState flat; // a flat extent still has its largest span
        IwExtent3d plane(IwVector3d(0, 0, 0), IwVector3d(51, 0, 0));
        FitView(flat, rect, &plane);
        QCOMPARE_ALMOST(flat.zoom, 102.0f / 51.0f);
    }

    void printImageKeepsTheViewsProportionsAndIsHalvedIntoTheMemoryLimit() {
        const PixelSize big = PrintImageSize(4800, 6600, 800, 600, 8192);
        QCOMPARE(big.width, 1200);
        QCOMPARE(big.height, 900);
        const PixelSize tall = PrintImageSize(1000, 1000, 100, 400, 8192);
        QCOMPARE(tall.width, 250);
        QCOMPARE(tall.height, 1000);
    }

    void printOfAViewWithoutAreaTakesThePagesProportions_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("0 x 0") << 0 << 0;
        QTest::newRow("0 x 300") << 0 << 300;
        QTest::newRow("300 x 0") << 300 << 0;
        QTest::newRow("-5 x 10") << -5 << 10;
    }
    void printOfAViewWithoutAreaTakesThePagesProportions() {
        QFETCH(int, width);
        QFETCH(int, height);
        const PixelSize size = PrintImageSize(800, 1000, width, height, 8192);
        QCOMPARE(size.width, 800);
        QCOMPARE(size.height, 1000);
    }
    void printOnAPageWithoutWidthHasNoWidth() { QCOMPARE(PrintImageSize(0, 1000, 10, 10, 8192).width, 0); }

    void printImageIsCentredOnThePageKeepingItsProportions() {
        const PageRect wide = FitOnPage(1000, 1400, 400, 300);
        QCOMPARE(wide.width, 1000);
        QCOMPARE(wide.height, 750);
        QCOMPARE(wide.x, 0);
        QCOMPARE(wide.y, 325);
        const PageRect tall = FitOnPage(1000, 500, 300, 300);
        QCOMPARE(tall.width, 500);
        QCOMPARE(tall.height, 500);
        QCOMPARE(tall.x, 250);
        QCOMPARE(FitOnPage(1000, 500, 0, 300).width, 0);
    }
};

QTEST_GUILESS_MAIN(CadViewGeometryTest)

#include "CadViewGeometryTest.moc"
