// The mask view on a real document, offscreen: clicks, keys and the wheel with what they do to the
// document and the view, the pop-up menu's enabled items, the view's commands, and the pixels the
// view shows.
//
// The document has a 600 x 400 sensor image mapped 1:1 onto the masks, a rectangle of boundary lines
// (100, 100)-(500, 300) and three short lines above it at y 20, 40 and 60 (mask pixels, y from the
// top). The view is 400 x 300; its first paint shows the mask at zoom 0.5 with the pan at (50, 50),
// so mask pixel (x, y) lies at client (50 + x / 2, 50 + y / 2).
#include "ui/mask/view/MaskView.h"
#include "ui/mask/view/MaskViewCommands.h"

#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/mask/dialogs/EdgePropertiesDialog.h"
#include "ui/mask/dialogs/MaskPropertiesDialog.h"
#include "ui/mask/dialogs/PropertyOverridesDialog.h"

#include "afx/RecordingUiServices.h"
#include "qvtlink/QvtLink.h"
#include "support/DialogAnswer.h"
#include "support/DocumentSurroundings.h"
#include "support/MaskDocument.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using document::kLineDeleted;
using document::kLineNormal;
using document::kLineSelected;
using test_support::DialogAnswer;
using ui::mask::view::MaskView;

namespace {

constexpr int kRectangleLines = 1; // line 0 is the rectangle; lines 1..3 the short ones

QPoint Client(int maskX, int maskYFromTop) {
    return {50 + maskX / 2, 50 + maskYFromTop / 2};
}

QRgb Grey(int v) {
    return qRgb(v, v, v);
}

QString Text(const CString& text) {
    return QString::fromStdString(text.str());
}

} // namespace

class MaskViewTest : public QObject {
    Q_OBJECT

public:
    MaskViewTest() { ui::mask::view::RegisterMaskView(); }

private:
    void MakeView() {
        view = std::make_unique<MaskView>(*doc, nullptr);
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        Shown();
        ui::base::CommandLayer::Instance().SetRoute(
            [this] { return std::vector<ui::base::CommandTarget*>{view.get()}; });
    }

    // What the view shows now.
    QImage Shown() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void Press(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(view.get(), Qt::LeftButton, modifiers, at);
    }
    void Release(QPoint at) { QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(view.get(), key, modifiers);
    }
    void Wheel(int delta) {
        QWheelEvent event(QPointF(200, 150), view->mapToGlobal(QPointF(200, 150)), {}, {0, delta},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
    }

    // A defect at sensor pixel (x, y from the top) with the class step 1 gave it (0: not processed).
    void AddDefect(float x, float y, int defectClass) {
        auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
        *record = {x, y, 10.0f, 10.0f, 100.0f};
        doc->CurrentDefects.defects.Add(record);
        classes.push_back(defectClass);
    }
    // Step 1's results for the defects added.
    void MarkStep1Done() {
        const auto n = classes.size();
        doc->CurrentDefects.records =
            static_cast<DefectProcessRecord*>(std::calloc(n, sizeof(DefectProcessRecord)));
        for (std::size_t i = 0; i < n; ++i)
            doc->CurrentDefects.records[i].defectClass = classes[i];
        doc->CurrentDefects.step1Done = 1;
    }

    int Seeds() const { return doc->ZoneSeeds2D[0].GetSize() / 2; }
    int Tool(int x, int y) const { return test_support::MaskPixel(doc->ToolMask[doc->CurrentStyle], x, y); }
    int Zone(int x, int y) const { return test_support::MaskPixel(doc->ZoneBitmap[doc->CurrentStyle], x, y); }
    bool Seed(int x, int y) { return test_support::Seed(*doc, x, y); }
    QStringList MessageTexts() const {
        QStringList texts;
        for (const std::string& text : test_support::MessageTexts(*surroundings->ui))
            texts << QString::fromStdString(text);
        return texts;
    }

    std::unique_ptr<test_support::ScopedDocumentSurroundings> surroundings;
    std::shared_ptr<afx::RecordingUiServices> ui;
    std::unique_ptr<CVarnoluxDoc> doc;
    std::unique_ptr<MaskView> view;
    std::vector<int> classes;

    // One input of clicksKeysAndTheWheel: what is set up before it, the input, and what it leaves.
    struct InputCase {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> input;
        std::function<void()> check;
    };
    std::vector<InputCase> InputCases();

private slots:
    void init() {
        surroundings = std::make_unique<test_support::ScopedDocumentSurroundings>();
        ui = surroundings->ui;
        doc = std::make_unique<CVarnoluxDoc>();
        test_support::UseIdentityCalibration(*doc);
        test_support::UseSensorImage(*doc, 600, 400);
        test_support::AddRectangle(*doc, 100, 100, 500, 300);
        for (double y : {20.0, 40.0, 60.0})
            test_support::AddLine(*doc, {{100, y}, {500, y}});
        QVERIFY(doc->OnNewMask());
        ui->Clear();
        doc->SetModifiedFlag(FALSE);
        classes.clear();
        MakeView();
    }
    void cleanup() {
        ui::base::CommandLayer::Instance().SetRoute({});
        view.reset();
        doc.reset();
        ui.reset();
        surroundings.reset();
    }

    void firstPaintFitsHalfSizeAndCentres() {
        QCOMPARE(view->Geometry().Zoom(), 0.5);
        QCOMPARE(view->Geometry().PanX(), 50);
        QCOMPARE(view->Geometry().PanY(), 50);
        QCOMPARE(doc->MaskViewDirty[0], 0);
    }

    // Each input from the same start, and what it leaves in the document and the view.
    void clicksKeysAndTheWheel_data() {
        QTest::addColumn<int>("index");
        const std::vector<InputCase> cases = InputCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << static_cast<int>(i);
    }
    void clicksKeysAndTheWheel() {
        QFETCH(int, index);
        const InputCase c = InputCases().at(static_cast<std::size_t>(index));
        c.prepare();
        doc->SetModifiedFlag(FALSE);
        c.input();
        c.check();
    }

    // A press held until the display repainted opens Property Overrides at its release; a quick click
    // leaves the line selected and the dialog opens at the next release.
    void aPickOpensPropertyOverridesAtTheRelease() {
        {
            DialogAnswer<ui::mask::dialogs::PropertyOverridesDialog> cancel(
                [](ui::mask::dialogs::PropertyOverridesDialog* d) { d->reject(); });
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, Client(300, 40));
            Shown();
            QCOMPARE(doc->LineStates[0][2], kLineSelected);
            QTest::qWait(30);
            QVERIFY(!cancel.Done());

            QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(390, 290));
            QVERIFY(cancel.Done());
            // The overrides return the line to normal.
            QCOMPARE(doc->LineStates[0][2], kLineNormal);
            QCOMPARE(doc->MaskIsOld[0], 1);
        }
        DialogAnswer<ui::mask::dialogs::PropertyOverridesDialog> cancel(
            [](ui::mask::dialogs::PropertyOverridesDialog* d) { d->reject(); });
        Press(Client(300, 60));
        Shown();
        Release(Client(300, 60));
        QVERIFY(cancel.Done());
    }

    // The edge test of a click reads the display without writing to it.
    void theClickEdgeTestLeavesTheDisplayAsShown() {
        Seed(300, 200);
        const QImage before = Shown();
        const CDib* display = doc->MaskDisplayBitmap[0];
        const std::vector<std::uint8_t> bytes(display->Bits(), display->Bits() + display->ImageSize());
        // The scanner band's left border, far from every line.
        const QPoint border = Client(130, 200);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, border);
        const QImage after = Shown();
        QCOMPARE(doc->MaskDisplayBitmap[0], display);
        QCOMPARE(std::memcmp(bytes.data(), display->Bits(), bytes.size()), 0);
        QCOMPARE(after, before);
        QCOMPARE(doc->CountLines(kLineSelected), 0);
    }

    // Every size and row comes from the tool mask, also when the scanner mask has another size.
    void sizesAndRowsComeFromTheToolMask() {
        view.reset();
        auto makeMask = [](int w, int h, int value) {
            auto* dib = new CDib(w, h, 8);
            dib->CreateSection();
            dib->Fill(static_cast<std::uint8_t>(value));
            return dib;
        };
        for (CDib** table : {&doc->ToolMask[0], &doc->ZoneBitmap[0], &doc->ScannerMask[0]})
            delete *table;
        doc->ToolMask[0] = makeMask(300, 200, 0);
        doc->ScannerMask[0] = makeMask(600, 400, 127);
        doc->ZoneBitmap[0] = makeMask(300, 200, 0);
        for (int row = 100; row < 200; ++row) // the upper half is zone 7
            std::memset(doc->ZoneBitmap[0]->Bits() + row * doc->ZoneBitmap[0]->RowStride(), 7, 300);
        MakeView();

        // 300 x 200 at zoom 0.5 in the middle of 400 x 300.
        QCOMPARE(view->Geometry().PanX(), 125);
        QCOMPARE(view->Geometry().PanY(), 100);
        const QImage shown = Shown();
        // The frame hugs the tool mask's display.
        QCOMPARE(shown.pixel(124, 150), qRgb(0, 255, 0));
        QCOMPARE(shown.pixel(125 + 150, 150), qRgb(0, 255, 0));
        QCOMPARE(shown.pixel(200, 100 + 100), qRgb(0, 255, 0));
        QCOMPARE(shown.pixel(200, 150), Grey(127));

        Press(QPoint(150, 110), Qt::ControlModifier);
        Release(QPoint(150, 110));
        QCOMPARE(view->ProbePoint().y, 180);
        QCOMPARE(Text(ui->PaneText(0)), QStringLiteral("Zone Number: 7"));
        Press(QPoint(150, 190), Qt::ControlModifier);
        Release(QPoint(150, 190));
        QCOMPARE(Text(ui->PaneText(0)), QStringLiteral("Zone Number: 0"));
    }

    // The pop-up menu as the operator sees it: which items are enabled in each state.
    void popupMenuEnablesItemsByState_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("enabled");
        const QStringList always = {"Mask Properties", "New Mask", "Regenerate"};
        QTest::newRow("nothing selected, deleted or found") << 0 << always;
        QTest::newRow("a line selected") << 1 << always + QStringList{"Edge Properties"};
        QTest::newRow("a line deleted") << 2 << always + QStringList{"Restore Deleted Lines"};
        QTest::newRow("defects found") << 3 << always + QStringList{"Process Defects Step 1"};
    }
    void popupMenuEnablesItemsByState() {
        QFETCH(int, state);
        QFETCH(QStringList, enabled);
        if (state == 1)
            doc->LineStates[0][1] = kLineSelected;
        else if (state == 2)
            doc->LineStates[0][1] = kLineDeleted;
        else if (state == 3)
            AddDefect(40, 240, 0);
        std::map<QString, bool> items;
        bool menuShown = false;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr)
                return;
            menuShown = true;
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    items[action->text()] = action->isEnabled();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(view.get(), &event);
        QVERIFY(menuShown);
        QCOMPARE(items.size(), 7u);
        for (const auto& [text, isEnabled] : items)
            QVERIFY2(isEnabled == enabled.contains(text), qPrintable(text));
    }

    void commandsActOnTheDocument() {
        using namespace ui::mask::view;
        ui::base::CommandLayer& layer = ui::base::CommandLayer::Instance();

        // New Mask drops the seeds and shows the mask half size in the middle.
        Seed(300, 200);
        Key(Qt::Key_PageDown);
        QVERIFY(layer.Execute(kNewMask));
        QCOMPARE(Seeds(), 0);
        QCOMPARE(view->Geometry().Zoom(), 0.5);
        QCOMPARE(view->Geometry().PanX(), 50);

        // Round the corners, and Regenerate, which refills the seeded zone and rounds them too.
        doc->ToolRadius = 20;
        Seed(300, 200);
        QCOMPARE(Tool(153, 153), 255);
        QVERIFY(layer.Execute(kRoundCorners));
        QVERIFY2(Tool(153, 153) == 0, "corner rounded");
        QCOMPARE(Tool(300, 200), 255);
        QVERIFY(layer.Execute(kRegenerate));
        QCOMPARE(doc->MaskIsOld[0], 0);
        QCOMPARE(Zone(300, 200), 1);
        QVERIFY2(Tool(153, 153) == 0, "corner rounded");
        QCOMPARE(Tool(300, 200), 255);

        // View Full and the zoom buttons.
        QVERIFY(layer.Execute(ui::base::cmd::kViewFull));
        QCOMPARE(view->Geometry().Zoom(), 1.0);
        QVERIFY(layer.Execute(ui::base::cmd::kZoomOut));
        QVERIFY(std::abs(view->Geometry().Zoom() - 0.7142857142857143) <= 1e-12);
        QVERIFY(layer.Execute(ui::base::cmd::kZoomIn));
        QVERIFY(std::abs(view->Geometry().Zoom() - 1.0) <= 1e-12);

        // Restore Deleted Lines.
        doc->LineStates[0][3] = kLineDeleted;
        QVERIFY(layer.Execute(kRestoreDeletedLines));
        QCOMPARE(doc->LineStates[0][3], kLineNormal);
        QCOMPARE(doc->MaskLinesEdited[0], 1);

        // Edge Properties on the selected line: the typed widths.
        doc->LineStates[0][kRectangleLines] = kLineSelected;
        {
            DialogAnswer<ui::mask::dialogs::EdgePropertiesDialog> widths(
                [](ui::mask::dialogs::EdgePropertiesDialog* d) {
                    d->SetValues(40, 80);
                    d->accept();
                });
            QVERIFY(layer.Execute(kEdgeProperties));
            QVERIFY(widths.Done());
        }
        QCOMPARE(doc->LineEdgeTolerances[0][kRectangleLines], 40);
        QCOMPARE(doc->LineToolTolerances[0][kRectangleLines], 80);

        // Mask Properties applies what it shows, also when closed with Esc.
        DialogAnswer<ui::mask::dialogs::MaskPropertiesDialog> escape(
            [](ui::mask::dialogs::MaskPropertiesDialog* d) { d->reject(); });
        QVERIFY(layer.Execute(kMaskProperties));
        QVERIFY(escape.Done());
        QCOMPARE(doc->EdgeTolerance, 60);
    }

    // A Shift-click outside the mask image is refused with a message and adds no zone; the click just
    // below the image counts as outside. Certification and the mask stay as they were.
    void aZoneSeedOutsideTheMaskImageIsRefused() {
        doc->Certified = 1;
        for (const QPoint outside : {QPoint(20, 150), Client(300, 400)}) {
            ui->Clear();
            Press(outside, Qt::ShiftModifier);
            Release(outside);
            QCOMPARE(Seeds(), 0);
            QCOMPARE(MessageTexts(),
                     QStringList{"The zone seed lies outside the mask image.  This zone was not added."});
            QCOMPARE(doc->Certified, 1);
            QCOMPARE(doc->MaskIsOld[0], 0);
        }
        Press(Client(300, 200), Qt::ShiftModifier);
        Release(Client(300, 200));
        QCOMPARE(Seeds(), 1);
        QCOMPARE(Zone(300, 200), 1);
    }

    // Step 1 from the mask view: refused while the calibration is not certified, and said so.
    void processDefectsStep1ReportsItsOutcome() {
        AddDefect(40, 240, 0);
        QVERIFY(ui::base::CommandLayer::Instance().Execute(ui::mask::view::kProcessDefectsStep1));
        QCOMPARE(MessageTexts(), (QStringList{"Can not process.  The calibration is not certified.",
                                              "Process defects step 1 faild"}));

        ui->Clear();
        doc->CurrentDefects.step1Done = 1;
        QVERIFY(ui::base::CommandLayer::Instance().Execute(ui::mask::view::kProcessDefectsStep1));
        QCOMPARE(MessageTexts(), QStringList{"Defect process step 1 was already completed."});
    }

    // The pixels of the view: background, frame, masks, lines of each state and the zone number.
    void drawsMasksLinesAndZoneNumbers() {
        doc->LineStates[0][2] = kLineSelected;
        doc->LineStates[0][3] = kLineDeleted;
        doc->MarkCurrentStyleMaskDisplayOld();
        QImage shown = Shown();
        // The gradient above the display.
        QCOMPARE(shown.pixel(200, 20), qRgb(0, 0, 255 - 4 * (20 * 63 / 300)));
        QCOMPARE(shown.pixel(200, 299), qRgb(0, 0, 255 - 4 * (299 * 63 / 300)));
        QCOMPARE(shown.pixel(48, 150), qRgb(0, 255, 0)); // frame
        QCOMPARE(shown.pixel(200, 100), Grey(127));      // the rectangle, a normal line
        QCOMPARE(shown.pixel(200, 60), Grey(127));       // line 1, normal
        QCOMPARE(shown.pixel(200, 61), Grey(0));
        for (int y : {69, 70, 71})
            QVERIFY2(shown.pixel(200, y) == Grey(255),
                     qPrintable(QStringLiteral("line 2, selected, row %1").arg(y)));
        QCOMPARE(shown.pixel(200, 80), Grey(0)); // line 3, deleted

        // A zone: the tool area white inside the grey scanner band, and its number in green.
        auto greenAt = [](const QImage& image, QRect area) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (image.pixel(x, y) == qRgb(0, 255, 0))
                        return true;
            return false;
        };
        const QRect number(Client(300, 200), QSize(12, 16));
        QVERIFY(!greenAt(shown, number));
        Press(Client(300, 200), Qt::ShiftModifier);
        Release(Client(300, 200));
        shown = Shown();
        QVERIFY2(greenAt(shown, number), "zone number 1");
        QCOMPARE(shown.pixel(Client(180, 180)), Grey(255)); // tool area
        QCOMPARE(shown.pixel(Client(140, 200)), Grey(127)); // scanner band
        QCOMPARE(shown.pixel(Client(110, 200)), Grey(0));   // beside the line
    }

    // Defect markers: a cross, a plus or a rectangle by class, white on black and black on the tool
    // area; before step 1 every defect is a cross.
    void drawsADefectMarkerPerClass() {
        Seed(300, 200);
        AddDefect(40, 240, 1);  // outside the masks: client (70, 170)
        AddDefect(40, 320, 2);  // client (70, 210)
        AddDefect(560, 240, 3); // client (330, 170)
        AddDefect(250, 200, 3); // on the tool area: client (175, 150)
        struct Mark {
            QPoint centre;
            QRgb pen, background;
        };
        const QRgb white = Grey(255), black = Grey(0);
        const Mark marks[] = {{{70, 170}, white, black},
                              {{70, 210}, white, black},
                              {{330, 170}, white, black},
                              {{175, 150}, black, white}};
        const auto cross = [](const QImage& image, const Mark& m) {
            return image.pixel(m.centre) == m.pen && image.pixel(m.centre + QPoint(5, 5)) == m.pen &&
                   image.pixel(m.centre + QPoint(5, 0)) == m.background;
        };
        const auto plus = [](const QImage& image, const Mark& m) {
            return image.pixel(m.centre) == m.pen && image.pixel(m.centre + QPoint(5, 0)) == m.pen &&
                   image.pixel(m.centre + QPoint(0, -10)) == m.pen &&
                   image.pixel(m.centre + QPoint(5, 5)) == m.background;
        };
        const auto rectangle = [](const QImage& image, const Mark& m) {
            return image.pixel(m.centre) == m.background && image.pixel(m.centre + QPoint(9, 0)) == m.pen &&
                   image.pixel(m.centre + QPoint(-9, -9)) == m.pen &&
                   image.pixel(m.centre + QPoint(5, 5)) == m.background;
        };

        QImage shown = Shown();
        for (const Mark& m : marks)
            QVERIFY2(
                cross(shown, m),
                qPrintable(QStringLiteral("before step 1 at %1, %2").arg(m.centre.x()).arg(m.centre.y())));

        MarkStep1Done();
        shown = Shown();
        QVERIFY(cross(shown, marks[0]));
        QVERIFY(plus(shown, marks[1]));
        QVERIFY(!cross(shown, marks[1]));
        QVERIFY(rectangle(shown, marks[2]));
        QVERIFY(rectangle(shown, marks[3]));
    }
};

std::vector<MaskViewTest::InputCase> MaskViewTest::InputCases() {
    const double zoom = 0.5;
    const auto expectZoom = [this](double z) { QVERIFY(std::abs(view->Geometry().Zoom() - z) <= 1e-9); };
    const auto expectPan = [this](int x, int y) {
        QCOMPARE(view->Geometry().PanX(), x);
        QCOMPARE(view->Geometry().PanY(), y);
    };
    const auto nothing = [] {};
    return {
        {"Shift click adds a zone seed at the mask pixel", nothing,
         [this] { Press(Client(300, 200), Qt::ShiftModifier), Release(Client(300, 200)); },
         [this] {
             QCOMPARE(Seeds(), 1);
             QCOMPARE(doc->ZoneSeeds2D[0][0], 300.0f);
             QCOMPARE(doc->ZoneSeeds2D[0][1], 200.0f);
             QCOMPARE(Zone(300, 200), 1);
             QCOMPARE(Tool(300, 200), 255);
             QCOMPARE(doc->MaskIsOld[0], 1);
         }},
        {"Ctrl Shift click probes the edge and adds no zone", [this] { Seed(300, 200); },
         [this] {
             Press(Client(300, 160), Qt::ControlModifier | Qt::ShiftModifier), Release(Client(300, 160));
         },
         [this] {
             QCOMPARE(Seeds(), 1);
             QVERIFY(view->ClosestEdgeShown());
             QCOMPARE(view->ProbePoint(), (imaging::DibPoint{300, 240}));
             // The tool area ends 50 pixels in from the rectangle's top line.
             QVERIFY(std::abs(view->EdgePoint().y - (400 - 149)) <= 3);
             QCOMPARE(Text(ui->PaneText(0)), QStringLiteral("Zone Number: 1"));
         }},
        {"a Ctrl probe with no zero pixel in reach clears the mark and still shows the zone",
         [this] { doc->ToolMask[0]->Fill(255); },
         [this] { Press(Client(300, 200), Qt::ControlModifier), Release(Client(300, 200)); },
         [this] {
             QVERIFY(!view->ClosestEdgeShown());
             QCOMPARE(Text(ui->PaneText(0)), QStringLiteral("Zone Number: 0"));
         }},
        {"a drag in a zone's interior pans and selects nothing", nothing,
         [this] {
             Press(Client(300, 200));
             QTest::mouseMove(view.get(), Client(300, 200) + QPoint(20, 10));
             Release(Client(300, 200) + QPoint(20, 10));
             Shown();
         },
         [this, expectPan] {
             expectPan(70, 60);
             QCOMPARE(doc->CountLines(kLineSelected), 0);
         }},
        {"moving without a pressed button changes nothing", nothing,
         [this] {
             QTest::mouseMove(view.get(), QPoint(10, 10)), QTest::mouseMove(view.get(), QPoint(60, 40));
         },
         [expectPan] { expectPan(50, 50); }},
        {"a click on a line selects it at the next paint", nothing,
         [this] {
             QTest::mouseClick(view.get(), Qt::LeftButton, {}, Client(300, 20));
             Shown();
         },
         [this] {
             QCOMPARE(doc->LineStates[0][1], kLineSelected);
             QCOMPARE(doc->CountLines(kLineSelected), 1);
         }},
        {"the wheel zooms in by 1.4", nothing, [this] { Wheel(120); }, [=] { expectZoom(zoom * 1.4); }},
        {"the wheel zooms out by 1 / 1.4", nothing, [this] { Wheel(-120); }, [=] { expectZoom(zoom / 1.4); }},
        {"the wheel stops at the maximum zoom", nothing,
         [this] {
             for (int i = 0; i < 5; ++i)
                 Wheel(120);
         },
         [=] { expectZoom(1.0); }},
        {"Page Up zooms out", nothing, [this] { Key(Qt::Key_PageUp); },
         [=] { expectZoom(zoom * 0.7142857142857143); }},
        {"Page Down zooms in", nothing, [this] { Key(Qt::Key_PageDown); }, [=] { expectZoom(zoom * 1.4); }},
        {"keypad minus zooms out", nothing, [this] { Key(Qt::Key_Minus, Qt::KeypadModifier); },
         [=] { expectZoom(zoom * 0.7142857142857143); }},
        {"keypad plus zooms in", nothing, [this] { Key(Qt::Key_Plus, Qt::KeypadModifier); },
         [=] { expectZoom(zoom * 1.4); }},
        {"the minus of the main keys does not zoom", nothing, [this] { Key(Qt::Key_Minus); },
         [=] { expectZoom(zoom); }},
        {"arrows pan by 10", nothing,
         [this] {
             Key(Qt::Key_Left), Key(Qt::Key_Up), Key(Qt::Key_Up), Key(Qt::Key_Right), Key(Qt::Key_Right);
         },
         [expectPan] { expectPan(60, 30); }},
        {"Shift Left turns the unlocked calibration a quarter",
         [this] { doc->locked = 0, doc->Certified = 1; }, [this] { Key(Qt::Key_Left, Qt::ShiftModifier); },
         [this, expectPan] {
             QCOMPARE(doc->CadRevision, 1);
             QCOMPARE(doc->Certified, 0);
             QCOMPARE(doc->MaskIsOld[0], 1);
             expectPan(50, 50);
         }},
        {"Shift Right leaves the locked calibration", [this] { doc->locked = 1, doc->Certified = 1; },
         [this] { Key(Qt::Key_Right, Qt::ShiftModifier); },
         [this, expectPan] {
             QCOMPARE(doc->CadRevision, 0);
             QCOMPARE(doc->Certified, 1);
             QCOMPARE(doc->MaskIsOld[0], 0);
             expectPan(50, 50);
         }},
        {"Delete deletes the selected line",
         [this] { doc->LineStates[0][2] = kLineSelected, doc->Certified = 1; },
         [this] { Key(Qt::Key_Delete); },
         [this] {
             QCOMPARE(doc->LineStates[0][2], kLineDeleted);
             QCOMPARE(doc->MaskLinesEdited[0], 1);
             QCOMPARE(doc->Certified, 0);
             QVERIFY(doc->IsModified());
         }},
        {"Delete with nothing selected changes nothing and keeps the certification",
         [this] { doc->Certified = 1; }, [this] { Key(Qt::Key_Delete); },
         [this] {
             QCOMPARE(doc->CountLines(kLineDeleted), 0);
             QCOMPARE(doc->MaskLinesEdited[0], 0);
             QCOMPARE(doc->MaskIsOld[0], 0);
             QCOMPARE(doc->Certified, 1);
             QVERIFY(!doc->IsModified());
         }},
        {"N shows the next body style", [this] { doc->OnNewEmptyBodyStyle(), doc->CurrentStyle = 0; },
         [this] { Key(Qt::Key_N); }, [this] { QCOMPARE(doc->CurrentStyle, 1); }},
        {"keypad decimal point shows the next body style",
         [this] { doc->OnNewEmptyBodyStyle(), doc->CurrentStyle = 0; },
         [this] { Key(Qt::Key_Period, Qt::KeypadModifier); }, [this] { QCOMPARE(doc->CurrentStyle, 1); }},
    };
}

QTEST_MAIN(MaskViewTest)
#include "MaskViewTest.moc"
