// The sensor bitmap view on a real document, offscreen: what it draws (read back from the widget), the
// mouse tools and keys through real input, and a region of interest fetched from an embedded qvt-sim.

#include "BitmapTestSupport.h"
#include "BoxBody.h"
#include "FiducialRegions.h"
#include "UiTestSupport.h"

#include "ui/base/CommandIds.h"
#include "ui/bitmap/dialogs/FiducialToolDialog.h"
#include "ui/bitmap/view/BitmapCommandIds.h"
#include "ui/bitmap/view/BitmapView.h"

#include "document/VarnoluxDoc.h"

#include "afx/RecordingUiServices.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackQvt.h"

#include <QSlider>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using namespace bitmap_test;

// A box on the body: x 0 .. 100, y -60 .. 0, z 0 .. 40, seen by sensor rows 150 .. 190 and columns 10 .. 110.
void LoadBox(CVarnoluxDoc& doc) {
    const double min[3] = {0.0, -60.0, 0.0};
    const double max[3] = {100.0, 0.0, 40.0};
    const QString raw = QDir::temp().filePath(
        QStringLiteral("bitmap-view-box-%1.raw").arg(QCoreApplication::applicationPid()));
    std::ofstream(raw.toStdString(), std::ios::binary) << document_test::BoxMeshRaw(min, max);
    doc.ReadRawFile(raw.toLocal8Bit().constData());
    QFile::remove(raw);
    doc.xOffset = 10;
    doc.yOffset = 50;
}

} // namespace

class BitmapViewTest : public QObject {
    Q_OBJECT

    // Points the inspection-system link at sim on 127.0.0.1.
    bool UseSimulator(const qvtsim::Simulator& sim) {
        return test_support::UseLoopbackQvt(home->Settings(), sim.Port(), 5000);
    }

private slots:
    void init() {
        home = std::make_unique<ui_test::TestHome>();
        ui = std::make_shared<afx::RecordingUiServices>();
        afx::SetUi(ui);
    }
    void cleanup() {
        QVTClose();
        afx::SetUi(nullptr);
        home.reset();
    }

    // The image at pan (0, 0) and zoom 1 with the blue gradient beside it and the green frame below.
    void drawsImageFrameAndBackground() {
        auto doc = MakeDocument();
        auto view = ShowView(*doc);
        QVERIFY(view);
        QCOMPARE(PixelAt(*view, QPoint(150, 100)), QColor(40, 40, 40));
        QCOMPARE(PixelAt(*view, QPoint(150, 201)), QColor(0, 255, 0));
        const QColor beside = PixelAt(*view, QPoint(350, 10));
        QCOMPARE(beside.red(), 0);
        QCOMPARE(beside.green(), 0);
        QVERIFY(beside.blue() >= 240);
        QVERIFY(PixelAt(*view, QPoint(350, 290)).blue() < 20);
    }

    // A boundary line of more than 1666 points is drawn whole, in white, through the calibration.
    void overlayLineIsDrawnWhole() {
        auto doc = MakeDocument();
        doc->ResetCalibration(); // CAD (x, y, z) -> image column x, row from the top -z
        doc->yOffset = 150;
        const int n = 2500;
        for (int k = 0; k < n; ++k) {
            doc->BoundaryPoints[0].Add(10.0f + 280.0f * k / (n - 1));
            doc->BoundaryPoints[0].Add(0.0f);
            doc->BoundaryPoints[0].Add(50.0f); // row 100 from the top
        }
        doc->PointsPerLine[0].Add(n);
        doc->BitmapCadOverlay = 1;
        auto view = ShowView(*doc);
        QVERIFY(view);
        QCOMPARE(int(view->Display().Overlay().Lines().at(0).size()), n);
        for (int x : {20, 150, 280})
            QCOMPARE(PixelAt(*view, QPoint(x, 100)), QColor(Qt::white));
        QCOMPARE(PixelAt(*view, QPoint(150, 110)), QColor(40, 40, 40));
    }

    // Printing draws the image and the marks where the screen shows them, without the background.
    void printsThePictureWithoutTheBackground() {
        auto doc = MakeDocument();
        AddDefect(*doc, 100.0f, 50.0f);
        auto view = ShowView(*doc);
        QVERIFY(view);
        // The 300 x 200 image on a page of 600 x 500: twice its size, the whole of it.
        QImage page(600, 500, QImage::Format_RGB32);
        page.fill(Qt::white);
        QVERIFY(view->PrintTo(page));
        QCOMPARE(page.pixelColor(300, 300), QColor(40, 40, 40));
        QCOMPARE(page.pixelColor(597, 397), QColor(40, 40, 40));
        QCOMPARE(page.pixelColor(178, 100), QColor(255, 255, 0));
        QCOMPARE(page.pixelColor(300, 403), QColor(Qt::white)); // no frame either
        QCOMPARE(page.pixelColor(300, 490), QColor(Qt::white));
        QVERIFY(PixelAt(*view, QPoint(350, 10)).blue() > 200);
        // Zoomed in and panned, the page still holds the whole image.
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QTest::keyClick(view.get(), Qt::Key_Right);
        page.fill(Qt::white);
        QVERIFY(view->PrintTo(page));
        QCOMPARE(page.pixelColor(3, 3), QColor(40, 40, 40));
        QCOMPARE(page.pixelColor(596, 396), QColor(40, 40, 40));
    }

    // A defect: the red dot where it was reported, the yellow square where the adjustment puts it.
    void defectMarkPixels() {
        auto doc = MakeDocument();
        AddDefect(*doc, 100.0f, 50.0f); // sensor pixel (100, 150): client (100, 50)
        doc->FiducialAdjustX = 20;      // the dot 20 pixels to the left
        auto view = ShowView(*doc);
        QVERIFY(view);
        const QImage shot = view->grab().toImage();
        QCOMPARE(shot.pixelColor(80, 50), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(89, 50), QColor(255, 255, 0)); // left side of the square, s = 10
        QCOMPARE(shot.pixelColor(100, 39), QColor(255, 255, 0));
        QCOMPARE(shot.pixelColor(100, 50), QColor(40, 40, 40));
    }

    // Two views of one document with different pans pick the same sensor pixel where each shows it.
    void twoViewsPickThroughTheirOwnPan() {
        auto doc = MakeDocument();
        LoadBox(*doc);
        QVERIFY(doc->OctreeRoots[0] != nullptr);
        auto first = ShowView(*doc);
        auto second = ShowView(*doc);
        QVERIFY(first && second);
        // Pan the second view by (37, 21) with a real drag.
        QTest::mousePress(second.get(), Qt::LeftButton, {}, QPoint(200, 150));
        QTest::mouseMove(second.get(), QPoint(237, 171));
        QTest::mouseRelease(second.get(), Qt::LeftButton, {}, QPoint(237, 171));
        QCOMPARE(second->Geometry().PanX(), 37);
        QCOMPARE(second->Geometry().PanY(), 21);
        QCOMPARE(first->Geometry().PanX(), 0);

        for (ui::bitmap::view::BitmapView* view : {first.get(), second.get()})
            QVERIFY(view->ExecuteCommand(ui::base::cmd::kSelectDefectsMode));
        // Sensor pixel (60, 170) lies at client (60, 30) in the first view, (97, 51) in the second.
        QTest::mouseClick(second.get(), Qt::LeftButton, {}, QPoint(97, 51));
        QCOMPARE(doc->PickedPointValid, 1);
        QCOMPARE(doc->PickedPixel[0], 60);
        QCOMPARE(doc->PickedPixel[1], 170);
        const IwVector3d fromSecond = doc->PickedPoint;
        doc->PickedPointValid = 0;
        QTest::mouseClick(first.get(), Qt::LeftButton, {}, QPoint(60, 30));
        QCOMPARE(doc->PickedPixel[0], 60);
        QCOMPARE(doc->PickedPixel[1], 170);
        QVERIFY(doc->PickedPoint.DistanceBetween(fromSecond) < 1e-9);
    }

    // "Set Reference Point": without a picked point it says so; Cancel keeps the old point; OK makes the
    // picked point the reference, and the overlay's circle moves to it.
    void setReferencePoint_data() {
        QTest::addColumn<bool>("pick");
        QTest::addColumn<int>("answer");
        QTest::newRow("nothing picked") << false << IDOK;
        QTest::newRow("cancelled") << true << IDCANCEL;
        QTest::newRow("agreed") << true << IDOK;
    }
    void setReferencePoint() {
        QFETCH(bool, pick);
        QFETCH(int, answer);
        const bool set = pick && answer == IDOK;
        auto doc = MakeDocument();
        LoadBox(*doc);
        doc->BitmapCadOverlay = 1;
        auto view = ShowView(*doc);
        QVERIFY(view);
        if (pick) {
            QVERIFY(view->ExecuteCommand(ui::base::cmd::kSelectDefectsMode));
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(60, 30)); // on the box
            QCOMPARE(doc->PickedPointValid, 1);
        }
        const QImage before = view->grab().toImage().copy(45, 15, 31, 31);
        const int revision = doc->CadRevision;
        const IwVector3d reference = doc->ReferencePoint;
        doc->SetModifiedFlag(FALSE);
        ui->AnswerNext(answer);
        QVERIFY(view->ExecuteCommand(ui::bitmap::view::cmd::kSetReferencePoint));
        QCOMPARE(ui->Messages().size(), size_t{1});
        QCOMPARE(
            ui->Messages().back().text,
            pick ? CString("Are you sure you want to set a new reference point?  \nNOTE: You must be sure "
                           "the repair robot will be using the same reference point!")
                 : CString("No point has been selected for use as the new reference point"));
        QVERIFY(doc->ReferencePoint == (set ? doc->PickedPoint : reference));
        QCOMPARE(doc->CadRevision, revision + (set ? 1 : 0));
        QCOMPARE(doc->IsModified() != 0, set);
        QCOMPARE(view->grab().toImage().copy(45, 15, 31, 31) != before, set);
    }

    // A Ctrl drag moves the calibration offsets only while the calibration is unlocked.
    void ctrlDragMovesTheOverlayWhenUnlocked() {
        auto doc = MakeDocument();
        auto view = ShowView(*doc);
        QVERIFY(view);
        for (int locked : {1, 0}) {
            doc->locked = locked;
            QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
            QTest::mouseMove(view.get(), QPoint(103, 98));
            QTest::mouseMove(view.get(), QPoint(110, 90));
            QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(110, 90));
            QCOMPARE(doc->xOffset, locked ? 0 : 10);
            QCOMPARE(doc->yOffset, locked ? 0 : -10);
            QCOMPARE(view->Geometry().PanX(), 0);
        }
    }

    // The mouse tools through real drags: what each drag moves, in the view and in the document.
    void mouseDrags_data() {
        QTest::addColumn<int>("mode"); // 0, or the mode command turned on first
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("locked");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QList<QPoint>>("path"); // press, moves, release
        QTest::addColumn<QPoint>("panMoved");
        QTest::addColumn<QPoint>("offsetsMoved");
        QTest::addColumn<double>("measured"); // distance on the body; -1: nothing measured

        const QList<QPoint> drag{{100, 100}, {120, 90}, {130, 80}, {130, 80}};
        QTest::newRow("pan") << 0 << false << 1 << 1.0 << drag << QPoint(30, -20) << QPoint() << -1.0;
        QTest::newRow("pan at zoom 2")
            << 0 << false << 1 << 2.0 << drag << QPoint(30, -20) << QPoint() << -1.0;
        QTest::newRow("ctrl drag while locked")
            << 0 << true << 1 << 1.0 << drag << QPoint() << QPoint() << -1.0;
        QTest::newRow("ctrl drag at zoom 1")
            << 0 << true << 0 << 1.0 << drag << QPoint() << QPoint(30, -20) << -1.0;
        QTest::newRow("ctrl drag at zoom 0.5, 3-pixel steps")
            << 0 << true << 0 << 0.5 << QList<QPoint>{{100, 100}, {103, 100}, {106, 103}, {106, 103}}
            << QPoint() << QPoint(12, 6) << -1.0;
        QTest::newRow("ctrl drag at zoom 2, 1-pixel steps drop their fraction")
            << 0 << true << 0 << 2.0 << QList<QPoint>{{100, 100}, {101, 100}, {102, 101}, {102, 101}}
            << QPoint() << QPoint() << -1.0;
        // Sensor row 170 lies on the box's face at z = 20; columns 20 and 60 at x = 10 and 50.
        QTest::newRow("measure left to right")
            << ui::base::cmd::kMeasureMode << false << 1 << 1.0 << QList<QPoint>{{20, 30}, {40, 30}, {60, 30}}
            << QPoint() << QPoint() << 40.0;
        QTest::newRow("measure right to left")
            << ui::base::cmd::kMeasureMode << false << 1 << 1.0 << QList<QPoint>{{60, 30}, {40, 30}, {20, 30}}
            << QPoint() << QPoint() << 40.0;
        QTest::newRow("measure off the body")
            << ui::base::cmd::kMeasureMode << false << 1 << 1.0 << QList<QPoint>{{20, 30}, {250, 30}}
            << QPoint() << QPoint() << -1.0;
    }
    void mouseDrags() {
        QFETCH(int, mode);
        QFETCH(bool, ctrl);
        QFETCH(int, locked);
        QFETCH(double, zoom);
        QFETCH(QList<QPoint>, path);
        QFETCH(QPoint, panMoved);
        QFETCH(QPoint, offsetsMoved);
        QFETCH(double, measured);
        home->Settings().WriteProfileString(afx::kProfileSection, "MaximumZoom", "4.0");
        auto doc = MakeDocument();
        LoadBox(*doc);
        doc->locked = locked;
        auto view = ShowView(*doc);
        QVERIFY(view);
        view->SetZoom(zoom);
        QCOMPARE(view->Geometry().Zoom(), zoom);
        if (mode != 0)
            QVERIFY(view->ExecuteCommand(mode));
        const QPoint pan(view->Geometry().PanX(), view->Geometry().PanY());
        const QPoint offsets(doc->xOffset, doc->yOffset);
        const int revision = doc->CadRevision;

        const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        QTest::mousePress(view.get(), Qt::LeftButton, modifiers, path.front());
        for (int i = 1; i + 1 < path.size(); ++i)
            QTest::mouseMove(view.get(), path[i]);
        QTest::mouseRelease(view.get(), Qt::LeftButton, modifiers, path.back());

        QCOMPARE(QPoint(view->Geometry().PanX(), view->Geometry().PanY()) - pan, panMoved);
        QCOMPARE(QPoint(doc->xOffset, doc->yOffset) - offsets, offsetsMoved);
        QCOMPARE(doc->CadRevision > revision, !offsetsMoved.isNull());
        // The pan is kept for the next view of the document.
        QCOMPARE(QPoint(doc->BitmapPanX, doc->BitmapPanY),
                 QPoint(view->Geometry().PanX(), view->Geometry().PanY()));
        if (mode == ui::base::cmd::kMeasureMode) {
            const bool failed = !ui->Messages().empty();
            QCOMPARE(failed, measured < 0.0);
            if (failed)
                QVERIFY(ui->Messages().front().text.Find("Measure failed") == 0);
            else
                QVERIFY(std::abs(doc->MeasureStart.DistanceBetween(doc->MeasureEnd) - measured) < 1e-3);
        }
    }

    // A click one pixel inside a fiducial opens the fiducial tool, on its border it pans; while the tool
    // is open its fiducial drags, kept on the image, and the tool's changes show; with a tool open the
    // click on another document's fiducial is refused.
    void fiducialToolFromTheView() {
        qvtsim::Simulator sim;
        QVERIFY(UseSimulator(sim));
        sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(document_test::ColumnEdge(15)));
        auto doc = MakeDocument();
        auto* record = new CFeducialInfo(30, 30, 40, 129, 71, 160); // client (40, 40) .. (71, 71)
        doc->FiducialLists[0].Add(record);
        auto view = ShowView(*doc);
        QVERIFY(view);
        const auto tool = [&view] { return view->findChild<ui::bitmap::dialogs::FiducialToolDialog*>(); };

        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(40, 60));
        QVERIFY(!tool());
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(41, 60));
        QVERIFY(tool() && tool()->isVisible());
        QCOMPARE(tool()->Record(), record);

        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(50, 60));
        QTest::mouseMove(view.get(), QPoint(200, 50));
        QTest::mouseMove(view.get(), QPoint(395, 50));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(395, 50));
        QCOMPARE(record->roiTopLeft, (imaging::DibPoint{269, 139}));
        QCOMPARE(record->roiBottomRight, (imaging::DibPoint{300, 170}));
        QCOMPARE(view->Geometry().PanX(), 0);
        // Placed: its image fetched again at the new place, rows counted from the top, and processed.
        const auto request = sim.LastRoiRequest();
        QVERIFY(request.has_value());
        QCOMPARE(request->offsetX, 270u);
        QCOMPARE(record->result, 14.0);

        // The tool's offset slider repaints the fiducial on the image; the view shows it there.
        tool()->OffsetSlider()->setValue(tool()->OffsetSlider()->maximum());
        QTRY_VERIFY(!view->FiducialRepaintPending());
        const QImage shown = view->grab().toImage();
        const auto& image = *doc->SensorBitmaps[0];
        const int inside = image.Bits()[155 * image.RowStride() + 280];
        QCOMPARE(shown.pixelColor(280, 200 - 1 - 155), QColor(inside, inside, inside));

        auto other = MakeDocument();
        other->FiducialLists[0].Add(new CFeducialInfo(30, 30, 40, 129, 71, 160));
        auto otherView = ShowView(*other);
        QVERIFY(otherView);
        QTest::mouseClick(otherView.get(), Qt::LeftButton, {}, QPoint(55, 55));
        QVERIFY(!otherView->findChild<ui::bitmap::dialogs::FiducialToolDialog*>());
        QCOMPARE(ui->Messages().back().text, CString("The fiducial tool is already in use."));
        QVERIFY(otherView->ExecuteCommand(ui::base::cmd::kRegionOfInterestMode));
        QVERIFY(!otherView->RegionMode());
    }

    // Keys: Page Down zooms in, Ctrl + Page Down scales the calibration only when unlocked.
    void keysZoomAndScale() {
        auto doc = MakeDocument();
        auto view = ShowView(*doc);
        QVERIFY(view);
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(doc->scale, 1.0);
        QCOMPARE(view->Geometry().Zoom(), 1.0);
        QTest::keyClick(view.get(), Qt::Key_PageUp);
        QVERIFY(std::abs(view->Geometry().Zoom() - 1.0 / 1.4) < 1e-9);
        doc->locked = 0;
        QTest::keyClick(view.get(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(view->Sensitivity().stepLabel, CString("01"));
        QTest::keyClick(view.get(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(doc->scale, 7.0 / 6.0);
        view->SendKeyDown(document::kKeyPageUp, static_cast<UINT>(document::KeyFlags::AsCtrl));
        QCOMPARE(doc->scale, 1.0);
    }

    // Two bitmap views of one document: a zoom in one shows in the other at its next paint.
    void twoViewsShareTheZoom() {
        auto doc = MakeDocument();
        auto first = ShowView(*doc);
        auto second = ShowView(*doc);
        QVERIFY(first && second);
        first->setFocus();
        QTest::keyClick(first.get(), Qt::Key_PageUp);
        QVERIFY(std::abs(first->Geometry().Zoom() - 1.0 / 1.4) < 1e-9);
        second->repaint();
        QCOMPARE(second->Geometry().Zoom(), first->Geometry().Zoom());
        // And back the other way.
        second->setFocus();
        QTest::keyClick(second.get(), Qt::Key_PageDown);
        QCOMPARE(second->Geometry().Zoom(), 1.0);
        first->repaint();
        QCOMPARE(first->Geometry().Zoom(), 1.0);
    }

    // The keypad with NumLock off gives Page Up and Delete: they zoom out and clear the defects, as
    // the same keys of the main block do, and start no scan and change no body style.
    void keypadKeysWithNumLockOff() {
        auto doc = MakeDocument();
        doc->OnNewEmptyBodyStyle();
        doc->Certified = 1;
        doc->RunRandomDefectLoop(TRUE);
        QVERIFY(doc->CurrentDefects.defects.GetSize() > 0);
        const int style = doc->CurrentStyle;
        auto view = ShowView(*doc);
        view->setFocus();
        ui->Clear();
        QTest::keyClick(view.get(), Qt::Key_PageUp, Qt::KeypadModifier);
        QVERIFY(std::abs(view->Geometry().Zoom() - 1.0 / 1.4) < 1e-9);
        QTest::keyClick(view.get(), Qt::Key_Delete, Qt::KeypadModifier);
        QCOMPARE(doc->CurrentDefects.defects.GetSize(), 0);
        QCOMPARE(doc->CurrentStyle, style);
        QVERIFY(ui->Messages().empty());
    }

    // A region drawn in region-of-interest mode becomes a fiducial fetched from the inspection system.
    void regionOfInterestFetchedFromQvtSim() {
        qvtsim::Simulator sim;
        QVERIFY(UseSimulator(sim));
        sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(document_test::ColumnEdge(12)));

        auto doc = MakeDocument();
        auto view = ShowView(*doc);
        QVERIFY(view);
        QVERIFY(view->ExecuteCommand(ui::base::cmd::kRegionOfInterestMode));
        // A click without a drag makes no region and leaves the mode on.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(doc->FiducialLists[0].GetSize(), 0);
        QVERIFY(view->RegionMode());
        // Sensor pixels (40, 160) .. (71, 129): client (40, 40) .. (71, 71).
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(71, 71));
        QTest::mouseMove(view.get(), QPoint(50, 50));
        QTest::mouseMove(view.get(), QPoint(40, 40));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(doc->FiducialLists[0].GetSize(), 1);
        const CFeducialInfo* f = doc->FiducialLists[0][0];
        QCOMPARE(f->roiTopLeft, (imaging::DibPoint{40, 129}));
        QCOMPARE(f->roiBottomRight, (imaging::DibPoint{71, 160}));
        QCOMPARE(f->result, 11.0);
        QVERIFY(!view->RegionMode());
        const auto request = sim.LastRoiRequest();
        QVERIFY(request.has_value());
        QCOMPARE(request->offsetX, 41u);
        QCOMPARE(request->offsetY, 41u);
        QCOMPARE(request->dimW, 30u);
        QCOMPARE(request->dimH, 30u);
        // Its rectangle is drawn in black around the region.
        QCOMPARE(PixelAt(*view, QPoint(40, 55)), QColor(Qt::black));
    }

private:
    std::unique_ptr<ui_test::TestHome> home;
    std::shared_ptr<afx::RecordingUiServices> ui;
};

QTEST_MAIN(BitmapViewTest)
#include "BitmapViewTest.moc"
