// The sensor bitmap view's commands on a real document, offscreen: the pop-up menu as the operator sees
// it, BMP files read and written, sensor images stepped through and cleared, the defect list cleared,
// the calibration reset, and the distribution plot drawn by gnuplot.

#include "BitmapTestSupport.h"
#include "UiTestSupport.h"

#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/bitmap/dialogs/BmpViewPropertiesDialog.h"
#include "ui/bitmap/dialogs/CadAlignmentDialog.h"
#include "ui/bitmap/view/BitmapCommandIds.h"

#include "afx/RecordingUiServices.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackQvt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

#include <memory>

using namespace bitmap_test;
namespace bc = ui::bitmap::view::cmd;

namespace {

// The pixel value of sensor 0 at (x, row from the bottom).
int SensorPixel(const CVarnoluxDoc& doc, int x, int y) {
    const imaging::CDib& image = *doc.SensorBitmaps[0];
    return image
        .Bits()[static_cast<size_t>(y) * static_cast<size_t>(image.RowStride()) + static_cast<size_t>(x)];
}

// Right-clicks the view at `at` and clicks the pop-up menu's item `text` with the mouse; then runs
// `chosen` once the item's command is under way (a modal dialog it opened is up by then).
void ChooseFromPopup(QWidget& view, QPoint at, const QString& text, std::function<void()> chosen = {}) {
    QTimer::singleShot(50, [text, chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() != text)
                continue;
            if (chosen)
                QTimer::singleShot(100, chosen);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
        menu->close();
        QFAIL(qPrintable("no item " + text));
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &event);
}

// A boundary line along sensor row 100 (from the top), columns 10 .. 290, under the reset calibration.
void AddRowLine(CVarnoluxDoc& doc) {
    doc.ResetCalibration();
    doc.yOffset = 150;
    for (float x : {10.0f, 290.0f}) {
        doc.BoundaryPoints[0].Add(x);
        doc.BoundaryPoints[0].Add(0.0f);
        doc.BoundaryPoints[0].Add(50.0f);
    }
    doc.PointsPerLine[0].Add(2);
}

} // namespace

class BitmapCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::bitmap::view::RegisterBitmapView(); }
    void init() {
        home = std::make_unique<ui_test::TestHome>();
        ui = std::make_shared<afx::RecordingUiServices>();
        afx::SetUi(ui);
        doc = MakeDocument();
        view = ShowView(*doc);
        QVERIFY(view);
        ui::base::CommandLayer::Instance().SetRoute(
            [this] { return std::vector<ui::base::CommandTarget*>{view.get()}; });
    }
    void cleanup() {
        imaging::CDib::SetFastZoomMode(false);
        ui::base::CommandLayer::Instance().SetRoute({});
        view.reset();
        doc.reset();
        afx::SetUi(nullptr);
        home.reset();
    }

    // The menu key opens the pop-up at the view's top-left corner; its items, separators and states.
    void popupMenuAsShown() {
        QStringList shown;
        QTimer::singleShot(100, [&shown] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions())
                shown << (action->isSeparator() ? QString("-")
                                                : action->text() + (action->isEnabled() ? "" : " (off)"));
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
        QApplication::sendEvent(view.get(), &event);
        // The CAD view's properties and the split belong to other windows; the alignment tool needs CAD
        // data or boundary lines.
        QCOMPARE(
            shown,
            QStringList({"CAD View Properties (off)", "BMP View Properties", "CAD Allignment Tool (off)",
                         "Split (off)", "-", "Clear Out the Defect List", "Add Selected Point To Defect List",
                         "Store the Defect List to the Database", "-", "Sensor Data Distribution Plot", "-",
                         "Show Next Sensor", "Delete Current Sensor Image", "-", "Update Fiducials Now",
                         "List Existing Fiducials"}));
        doc->BoundaryPoints[0].Add(0.0f);
        doc->BoundaryPoints[0].Add(0.0f);
        doc->BoundaryPoints[0].Add(0.0f);
        doc->PointsPerLine[0].Add(1);
        QVERIFY(ui::base::CommandLayer::Instance().Query(bc::kCadAlignmentTool).Enabled());
    }

    // "BMP View Properties" from the pop-up menu: the dialog shows the sensor's parameters and the
    // maximum zoom; a larger maximum typed there lets Page Down zoom past 1, and the image then covers
    // what was the green frame.
    void propertiesFromThePopupMenu() {
        doc->SensorOffset[0] = 120;
        QCOMPARE(PixelAt(*view, QPoint(301, 150)), QColor(0, 255, 0));
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QCOMPARE(view->Geometry().Zoom(), 1.0);

        QStringList texts;
        ChooseFromPopup(*view, QPoint(20, 20), "BMP View Properties", [&texts] {
            auto* dialog = qobject_cast<ui::bitmap::dialogs::BmpViewPropertiesDialog*>(
                QApplication::activeModalWidget());
            QVERIFY(dialog && dialog->isVisible());
            texts << dialog->ZoomBox()->currentText() << dialog->OffsetEdit()->text();
            dialog->ZoomBox()->setEditText("2.5");
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTRY_COMPARE(texts, QStringList({"1.0", "120"}));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(home->Settings().GetProfileString(afx::kProfileSection, "MaximumZoom", ""), CString("2.5"));

        view->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(view.get(), Qt::Key_PageDown);
        QCOMPARE(view->Geometry().Zoom(), 2.5);
        QCOMPARE(PixelAt(*view, QPoint(301, 150)), QColor(40, 40, 40));
    }

    // "CAD Allignment Tool" from the pop-up menu on a certified document: the operator agrees to lose
    // the certification, the overlay comes on, the tool's Grow button scales the line drawn on the image
    // and Esc locks the calibration again.
    void cadAlignmentFromThePopupMenu() {
        AddRowLine(*doc);
        doc->Certified = 1;
        ui->AnswerNext(IDOK);
        ChooseFromPopup(*view, QPoint(20, 20), "CAD Allignment Tool");
        ui::bitmap::dialogs::CadAlignmentDialog* tool = nullptr;
        QTRY_VERIFY((tool = view->findChild<ui::bitmap::dialogs::CadAlignmentDialog*>()) != nullptr);
        QTRY_VERIFY(tool->isVisible());
        QCOMPARE(ui->Messages().size(), size_t{1});
        QCOMPARE(ui->Messages().front().type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
        QCOMPARE(doc->Certified, 0);
        QCOMPARE(doc->locked, 0);
        QCOMPARE(doc->BitmapCadOverlay, 1);
        QCOMPARE(PixelAt(*view, QPoint(150, 100)), QColor(Qt::white));
        QCOMPARE(PixelAt(*view, QPoint(295, 100)), QColor(40, 40, 40));

        QTest::mouseClick(tool->ButtonById(1004), Qt::LeftButton);
        QVERIFY(doc->scale > 1.0);
        // The scaled line no longer runs through the middle of the image.
        QTRY_VERIFY(PixelAt(*view, QPoint(150, 100)) != QColor(Qt::white));

        QTest::keyClick(tool, Qt::Key_Escape);
        QVERIFY(!tool->isVisible());
        QCOMPARE(doc->locked, 1);
    }

    // Cancelling the certification question leaves the calibration certified and no tool open.
    void cadAlignmentQuestionCancelled() {
        AddRowLine(*doc);
        doc->Certified = 1;
        ui->AnswerNext(IDCANCEL);
        QVERIFY(view->ExecuteCommand(bc::kCadAlignmentTool));
        QCOMPARE(doc->Certified, 1);
        QCOMPARE(doc->locked, 1);
        QCOMPARE(doc->BitmapCadOverlay, 1);
        QVERIFY(!view->findChild<ui::bitmap::dialogs::CadAlignmentDialog*>());
    }

    // The display modes: each zooms to 1 and is kept in the document; only the scanned image shows the
    // image. The commands are never offered; the mode in force is checked.
    void displayModeCommands_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("mode");
        QTest::newRow("range") << bc::kRangeMode << 0;
        QTest::newRow("intensity") << bc::kIntensityMode << 1;
        QTest::newRow("scanned image") << bc::kScannedImage << 2;
    }
    void displayModeCommands() {
        QFETCH(int, command);
        QFETCH(int, mode);
        ui::base::CommandLayer& layer = ui::base::CommandLayer::Instance();
        QVERIFY(layer.Execute(mode == 2 ? bc::kRangeMode : bc::kScannedImage));
        view->SetZoom(0.5);
        QVERIFY(layer.Execute(command));
        QCOMPARE(static_cast<int>(view->DisplayMode()), mode);
        QCOMPARE(static_cast<int>(doc->BitmapViewMode), mode);
        QCOMPARE(view->Geometry().Zoom(), 1.0);
        QCOMPARE(doc->BitmapZoom, 1.0);
        for (const auto& [id, m] :
             {std::pair{bc::kRangeMode, 0}, {bc::kIntensityMode, 1}, {bc::kScannedImage, 2}}) {
            const ui::base::CommandUpdate state = layer.Query(id);
            QVERIFY(!state.Enabled());
            QCOMPARE(state.Checked(), m == mode);
        }
        QCOMPARE(PixelAt(*view, QPoint(150, 100)) == QColor(40, 40, 40), mode == 2);
        // A view opened now starts in that mode.
        auto other = ShowView(*doc);
        QVERIFY(other);
        QCOMPARE(static_cast<int>(other->DisplayMode()), mode);
    }

    // "Faster Zooming Mode" is kept in the setting. In that mode a click lets a display cache that a
    // rebuild kept at its size go, so the view shows the sensor image afresh; otherwise the click only
    // pans what is cached.
    void fasterZoomingAndTheCache_data() {
        QTest::addColumn<bool>("fast");
        QTest::newRow("fast zoom off") << false;
        QTest::newRow("fast zoom on") << true;
    }
    void fasterZoomingAndTheCache() {
        QFETCH(bool, fast);
        ui::base::CommandLayer& layer = ui::base::CommandLayer::Instance();
        QCOMPARE(PixelAt(*view, QPoint(150, 100)), QColor(40, 40, 40));
        doc->ShowSensor(0); // the same sensor: rebuilt at the same size
        QCOMPARE(PixelAt(*view, QPoint(150, 100)), QColor(40, 40, 40));
        QVERIFY(view->Display().SameSizeHit());
        if (fast)
            QVERIFY(layer.Execute(ui::base::cmd::kFasterZooming));
        const ui::base::CommandUpdate state = layer.Query(ui::base::cmd::kFasterZooming);
        QVERIFY(state.Enabled());
        QCOMPARE(state.Checked(), fast);
        QCOMPARE(home->Settings().GetProfileInt(afx::kProfileSection, "FastZoomMode", -1), fast ? 1 : -1);

        doc->SensorBitmaps[0]->Fill(90); // no rebuild asked for
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 100));
        QCOMPARE(PixelAt(*view, QPoint(150, 100)), fast ? QColor(90, 90, 90) : QColor(40, 40, 40));
        if (fast) {
            QVERIFY(layer.Execute(ui::base::cmd::kFasterZooming));
            QCOMPARE(home->Settings().GetProfileInt(afx::kProfileSection, "FastZoomMode", -1), 0);
            QVERIFY(!layer.Query(ui::base::cmd::kFasterZooming).Checked());
        }
    }

    // Step 2 of the defect processing runs from the view once step 1 is done.
    void processDefectsStep2() {
        ui::base::CommandLayer& layer = ui::base::CommandLayer::Instance();
        doc->Certified = 1;
        doc->ToolMask[0]->Fill(255);
        AddDefect(*doc, 50.0f, 50.0f);
        QVERIFY(!layer.Query(bc::kProcessDefectsStep2).Enabled());
        QCOMPARE(doc->ProcessDefectsStep1(), 1);
        QVERIFY(layer.Query(bc::kProcessDefectsStep2).Enabled());
        const size_t messages = ui->Messages().size();
        QVERIFY(layer.Execute(bc::kProcessDefectsStep2));
        QCOMPARE(doc->CurrentDefects.step2Done, 1);
        QCOMPARE(ui->Messages().size(), messages);
    }

    // The second rectangle mode turns the other modes off and only draws its rubber band: nothing is
    // made of the rectangle, and the mode stays on.
    void rectangleModeOnlyDraws() {
        QVERIFY(view->ExecuteCommand(ui::base::cmd::kMeasureMode));
        QVERIFY(view->ExecuteCommand(bc::kRectangleMode));
        QVERIFY(view->RectangleMode());
        QVERIFY(!view->MeasureMode());
        QVERIFY(ui::base::CommandLayer::Instance().Query(bc::kRectangleMode).Checked());
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseMove(view.get(), QPoint(120, 100));
        QCOMPARE(PixelAt(*view, QPoint(80, 50)), QColor(Qt::white));
        QCOMPARE(PixelAt(*view, QPoint(120, 80)), QColor(Qt::white));
        QCOMPARE(PixelAt(*view, QPoint(80, 75)), QColor(40, 40, 40));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(120, 100));
        QCOMPARE(doc->FiducialLists[0].GetSize(), 0);
        QCOMPARE(view->Geometry().PanX(), 0);
        QVERIFY(ui->Messages().empty());
        QVERIFY(view->RectangleMode());
        QVERIFY(view->ExecuteCommand(ui::base::cmd::kSelectDefectsMode));
        QVERIFY(!view->RectangleMode());
    }

    // Toggle CAD data shows its check mark while the overlay is on, and the overlay's text appears.
    void toggleCadDataChecksAndDraws() {
        ui::base::CommandLayer& layer = ui::base::CommandLayer::Instance();
        QVERIFY(!layer.Query(ui::base::cmd::kToggleCadData).Checked());
        QVERIFY(layer.Execute(ui::base::cmd::kToggleCadData));
        QCOMPARE(doc->BitmapCadOverlay, 1);
        const ui::base::CommandUpdate on = layer.Query(ui::base::cmd::kToggleCadData);
        QVERIFY(on.Enabled() && on.Checked());
        QVERIFY(layer.Execute(ui::base::cmd::kToggleCadData));
        QCOMPARE(doc->BitmapCadOverlay, 0);
    }

    // Write BMP, then Read BMP of that file on a certified document without masks: the image comes back,
    // the textures follow, the certification stays; no temporary file is left beside it.
    void writeThenReadBmp() {
        auto& image = *doc->SensorBitmaps[0];
        image.Bits()[5 * image.RowStride() + 7] = 200;
        const QString path = home->Path() + "/scan.bmp";
        ui->ChooseFileNext(CString(path.toLocal8Bit().constData()));
        QVERIFY(view->ExecuteCommand(ui::base::cmd::kWriteBmpFile));
        QCOMPARE(ui->FileChoices().back().title, CString("Save Scanned Bitmap As"));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QDir(home->Path()).entryList({"scan.bmp*"}), QStringList({"scan.bmp"}));
        QCOMPARE(home->Settings().GetProfileString(afx::kProfileSection, "BMPFileName", ""),
                 CString(path.toLocal8Bit().constData()));

        image.Fill(0);
        doc->Certified = 1;
        doc->SensorImageLive[0] = 0;
        ui->ChooseFileNext(CString(path.toLocal8Bit().constData()));
        QVERIFY(view->ExecuteCommand(ui::base::cmd::kReadBmpFile));
        QCOMPARE(ui->FileChoices().back().title, CString("Open Scanned Bitmap"));
        QCOMPARE(SensorPixel(*doc, 7, 5), 200);
        QCOMPARE(SensorPixel(*doc, 100, 100), 40);
        QCOMPARE(doc->SensorImageLive[0], 1);
        QCOMPARE(doc->Certified, 1);
        QVERIFY(ui->Messages().empty());
        QCOMPARE(doc->TextureStale[0], 1);
        QCOMPARE(doc->TextureStale[1], 1);
        QCOMPARE(home->Settings().GetProfileString(afx::kProfileSection, "BMPFileName", ""),
                 CString("scan.bmp"));
        QCOMPARE(PixelAt(*view, QPoint(100, 100)), QColor(40, 40, 40));
    }

    // A file that is not a bitmap leaves the image and the certification; outside the scanned image
    // mode the command asks for the mode first and opens no dialog.
    void readBmpRefusals() {
        const QString path = home->Path() + "/notes.bmp";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a bitmap");
        file.close();
        doc->Certified = 1;
        ui->ChooseFileNext(CString(path.toLocal8Bit().constData()));
        QVERIFY(view->ExecuteCommand(ui::base::cmd::kReadBmpFile));
        QCOMPARE(SensorPixel(*doc, 10, 10), 40);
        QCOMPARE(doc->Certified, 1);
        QVERIFY(!ui->Messages().empty());

        doc->BitmapViewMode = document::BitmapDisplayMode::Intensity;
        auto other = ShowView(*doc);
        QVERIFY(other);
        const size_t choices = ui->FileChoices().size();
        QVERIFY(other->ExecuteCommand(ui::base::cmd::kReadBmpFile));
        QCOMPARE(ui->FileChoices().size(), choices);
        QCOMPARE(ui->Messages().back().text,
                 CString("Please press the \"Scanned Image\" button and try again."));
    }

    // Looking at other sensors changes the view only: a digit key and "Show Next Sensor" keep the
    // certification, and the line connects afterwards.
    void showingOtherSensorsKeepsTheCertification() {
        qvtsim::Simulator sim;
        QVERIFY(test_support::UseLoopbackQvt(home->Settings(), sim.Port(), 5000));
        doc->SensorBitmaps[2]->Fill(90);
        doc->SetCertified();
        doc->CadLoaded = 1;
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_2);
        QCOMPARE(PixelAt(*view, QPoint(100, 20)), QColor(90, 90, 90)); // off the not-received cross
        QCOMPARE(view->Sensor(), 2);
        ChooseFromPopup(*view, QPoint(20, 20), "Show Next Sensor");
        QCOMPARE(doc->CurrentSensor, 3);
        view->grab();
        QCOMPARE(view->Sensor(), 3);
        QCOMPARE(doc->IsCertified(), 1);

        doc->OnConnectAutoProcess();
        QVERIFY(QVTIsConnected());
        QVERIFY(sim.Armed());
        QVERIFY(ui->Messages().empty());
        QVTClose();
    }

    // Read BMP File or Delete Current Sensor Image on the sensor whose image the certified masks were made
    // from asks first: Cancel keeps image and certification; OK replaces the image, withdraws the
    // certification and logs it. On another sensor, or not certified, nothing is asked and the
    // certification stays. The masks' sensor is the one shown when they were made, also among sensors
    // whose images have one size; masks that do not say (masksFrom -1, as a file that does not record
    // it) go by their size: the first sensor of that size.
    void imageOfTheCertifiedMasks_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("masksFrom");
        QTest::addColumn<int>("sensor");
        QTest::addColumn<int>("certified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("pixelAfter");
        const int read = ui::base::cmd::kReadBmpFile;
        const int erase = bc::kDeleteSensorImage;
        QTest::newRow("read, masks' sensor, Cancel") << read << -1 << 0 << 1 << IDCANCEL << 40;
        QTest::newRow("read, masks' sensor, OK") << read << -1 << 0 << 1 << IDOK << 200;
        QTest::newRow("read, another sensor") << read << -1 << 1 << 1 << 0 << 200;
        QTest::newRow("read, not certified") << read << -1 << 0 << 0 << 0 << 200;
        QTest::newRow("delete, masks' sensor, Cancel") << erase << -1 << 0 << 1 << IDCANCEL << 40;
        // The blank image's grey ramp at that pixel.
        QTest::newRow("delete, masks' sensor, OK") << erase << -1 << 0 << 1 << IDOK << 142;
        QTest::newRow("delete, another sensor") << erase << -1 << 1 << 1 << 0 << 142;
        QTest::newRow("made on 2, read into 0") << read << 2 << 0 << 1 << 0 << 200;
        QTest::newRow("made on 2, read into 2, Cancel") << read << 2 << 2 << 1 << IDCANCEL << 40;
        QTest::newRow("made on 2, read into 2, OK") << read << 2 << 2 << 1 << IDOK << 200;
        QTest::newRow("made on 2, delete 0") << erase << 2 << 0 << 1 << 0 << 142;
        QTest::newRow("made on 2, delete 2, OK") << erase << 2 << 2 << 1 << IDOK << 142;
    }
    void imageOfTheCertifiedMasks() {
        QFETCH(int, command);
        QFETCH(int, masksFrom);
        QFETCH(int, sensor);
        QFETCH(int, certified);
        QFETCH(int, answer);
        QFETCH(int, pixelAfter);
        // Four images of one size.
        doc->SensorBitmaps[1]->Fill(40);
        doc->SensorBitmaps[2]->Fill(40);
        if (masksFrom >= 0) {
            doc->ShowSensor(masksFrom);
            QVERIFY(doc->OnNewMask());
            ui->Clear();
        } else {
            doc->MaskExists[0] = 1;
        }
        QCOMPARE(doc->MaskSensor(0), masksFrom >= 0 ? masksFrom : 0);

        // A BMP file of a light image, written from sensor 3.
        const QString path = home->Path() + "/light.bmp";
        doc->SensorBitmaps[3]->Fill(200);
        doc->CurrentSensor = 3;
        ui->ChooseFileNext(CString(path.toLocal8Bit().constData()));
        QVERIFY(doc->WriteSensorBmp(true));

        doc->ShowSensor(sensor);
        doc->Certified = certified;
        const int logged = doc->LogRing.writeIndex;
        if (answer != 0)
            ui->AnswerNext(answer);
        if (command == ui::base::cmd::kReadBmpFile) {
            ui->ChooseFileNext(CString(path.toLocal8Bit().constData()));
            QVERIFY(view->ExecuteCommand(command));
        } else {
            ChooseFromPopup(*view, QPoint(20, 20), "Delete Current Sensor Image");
        }

        // Client (100, 20) shows bitmap pixel (100, 179); it lies off the cross drawn over an image not
        // received.
        QCOMPARE(int(doc->SensorBitmaps[sensor]->GetPixel(100, 179)), pixelAfter);
        QCOMPARE(PixelAt(*view, QPoint(100, 20)), QColor(pixelAfter, pixelAfter, pixelAfter));
        const bool asked = answer != 0;
        QCOMPARE(ui->Messages().size(), size_t(asked ? 1 : 0));
        const CString question = "The calibration is currently certified, and the masks were made from this "
                                 "sensor image.  If you continue, the \ncalibration will no longer be "
                                 "certified.\n\nDo you wish to continue?";
        if (asked) {
            QCOMPARE(ui->Messages().front().text, question);
            QCOMPARE(ui->Messages().front().type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
        }
        const bool withdrawn = answer == IDOK;
        QCOMPARE(doc->Certified, withdrawn ? 0 : certified);
        QStringList lines;
        for (int i = logged; i < doc->LogRing.writeIndex; ++i)
            lines << QString::fromStdString(doc->LogRing.lines[static_cast<size_t>(i)].str());
        const QString commandName =
            command == ui::base::cmd::kReadBmpFile ? "Read BMP File" : "Delete Current Sensor Image";
        const QString withdrawal =
            QStringLiteral("%1 replaced the image of sensor %2 that the masks were made "
                           "from: the calibration is no longer certified.")
                .arg(commandName)
                .arg(sensor);
        QCOMPARE(lines.filter(withdrawal).size(), withdrawn ? 1 : 0);
        QCOMPARE(lines.filter("The calibration is currently certified").size(), asked ? 1 : 0);
    }

    // Show Next Sensor shows the next sensor; Delete Current Sensor Image blanks the shown one.
    void sensorImageSteps_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("sensorBefore");
        QTest::addColumn<int>("sensorAfter");
        QTest::addColumn<int>("received");
        QTest::newRow("next after sensor 1") << bc::kShowNextSensor << 1 << 2 << 1;
        QTest::newRow("next after sensor 3") << bc::kShowNextSensor << 3 << 0 << 1;
        QTest::newRow("delete a received image") << bc::kDeleteSensorImage << 0 << 0 << 1;
        QTest::newRow("delete an image not received") << bc::kDeleteSensorImage << 0 << 0 << 0;
    }
    void sensorImageSteps() {
        QFETCH(int, command);
        QFETCH(int, sensorBefore);
        QFETCH(int, sensorAfter);
        QFETCH(int, received);
        doc->CurrentSensor = sensorBefore;
        doc->SensorImageLive[0] = received;
        doc->Certified = 1;
        QVERIFY(view->ExecuteCommand(command));
        QCOMPARE(doc->CurrentSensor, sensorAfter);
        QCOMPARE(doc->Certified, 1); // no masks were made from these images
        const QImage shown = view->grab().toImage();
        QCOMPARE(view->Sensor(), sensorAfter);
        if (command == bc::kDeleteSensorImage) {
            // A blank 300 x 200 image with its received flag as it was: the missing-image cross shows
            // only over an image not received. (150, 100) lies on the cross.
            QCOMPARE(doc->SensorBitmaps[0]->Width(), 300);
            QCOMPARE(doc->SensorBitmaps[0]->Height(), 200);
            QCOMPARE(doc->SensorImageLive[0], received);
            QCOMPARE(shown.pixelColor(150, 100) == QColor(Qt::white), received == 0);
            QCOMPARE(shown.pixelColor(300, 150), QColor(0, 255, 0)); // the frame beside the new size
        }
    }

    // Clear Out the Defect List: the marks go, the step flags stay.
    void clearDefectList() {
        AddDefect(*doc, 100.0f, 50.0f);
        AddDefect(*doc, 200.0f, 150.0f);
        doc->CurrentDefects.step1Done = doc->CurrentDefects.step2Done = 1;
        QCOMPARE(PixelAt(*view, QPoint(89, 50)), QColor(255, 255, 0));
        QVERIFY(view->ExecuteCommand(bc::kClearDefectList));
        QCOMPARE(doc->CurrentDefects.defects.GetSize(), 0);
        QCOMPARE(doc->CurrentDefects.step1Done, 1);
        QCOMPARE(doc->CurrentDefects.step2Done, 1);
        QCOMPARE(PixelAt(*view, QPoint(89, 50)), QColor(40, 40, 40));
    }

    // Reset CAD Alignment acts only while the calibration is unlocked and the operator agrees.
    void resetCadAlignment_data() {
        QTest::addColumn<int>("locked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("reset");
        QTest::newRow("locked") << 1 << IDOK << false << false;
        QTest::newRow("cancelled") << 0 << IDCANCEL << true << false;
        QTest::newRow("agreed") << 0 << IDOK << true << true;
    }
    void resetCadAlignment() {
        QFETCH(int, locked);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, reset);
        doc->locked = locked;
        doc->xOffset = 33;
        doc->Certified = 1;
        const int revision = doc->CadRevision;
        ui->AnswerNext(answer);
        QVERIFY(view->ExecuteCommand(bc::kResetCadAlignment));
        QCOMPARE(!ui->Messages().empty(), asked);
        if (asked)
            QCOMPARE(ui->Messages().front().type, UINT(MB_OKCANCEL | MB_ICONQUESTION));
        QCOMPARE(doc->xOffset == 33, !reset);
        QCOMPARE(doc->CadRevision > revision, reset);
        QCOMPARE(doc->Certified, reset ? 0 : 1);
    }

    // The plot of an image not read from a DAT file is refused; one read from a DAT file is drawn by
    // gnuplot from the two files and shown in a window with the DAT window's range.
    void distributionPlot() {
        QVERIFY(view->ExecuteCommand(bc::kDistributionPlot));
        QCOMPARE(ui->Messages().size(), size_t{1});
        QCOMPARE(ui->Messages().front().text,
                 CString("This tool only works if you have read a DAT file into \nthis "
                         "bitmap window while in the current Varnolux session\n"));
        if (QStandardPaths::findExecutable("gnuplot").isEmpty())
            QSKIP("gnuplot is not installed");

        imaging::CDib& image = *doc->SensorBitmaps[0];
        image.datLow = 1000;
        image.datHigh = 3000;
        for (int bin = 900; bin < 3100; ++bin)
            image.histogram[static_cast<size_t>(bin)] = 5000 - std::abs(2000 - bin);
        QVERIFY(view->ExecuteCommand(bc::kDistributionPlot));
        QWidget* window = nullptr;
        // A window of the program: its parent is the view's top-level window, here the view itself.
        QTRY_VERIFY_WITH_TIMEOUT((window = view->findChild<QWidget*>("DistributionPlotWindow")) != nullptr,
                                 20000);
        QVERIFY(window->isWindow() && window->isVisible());
        QCOMPARE(ui->Messages().size(), size_t{1});
        const auto* plot = window->findChild<QLabel*>("plot");
        QVERIFY(plot && !plot->pixmap().isNull());
        QCOMPARE(plot->pixmap().size(), QSize(800, 600));
        QCOMPARE(window->findChild<QLabel*>("caption")->text(),
                 QString("95% of the DAT file data falls within this range: 1000 3000"));
        QVERIFY(QFileInfo::exists(home->Path() + "/gplot.png"));
        delete window;
    }

private:
    std::unique_ptr<ui_test::TestHome> home;
    std::shared_ptr<afx::RecordingUiServices> ui;
    std::unique_ptr<CVarnoluxDoc> doc;
    std::unique_ptr<ui::bitmap::view::BitmapView> view;
};

QTEST_MAIN(BitmapCommandsTest)
#include "BitmapCommandsTest.moc"
