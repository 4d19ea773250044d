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

#include "MaskFixture.h"
#include "qvtlink/QvtLink.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace document_test;
using document::kLineDeleted;
using document::kLineNormal;
using document::kLineSelected;
using ui::mask::view::MaskView;

namespace {

constexpr int kRectangleLines = 1; // line 0 is the rectangle; lines 1..3 the short ones

// Runs script on the next modal dialog of type D as soon as it is shown; counts the dialogs seen.
template <class D>
void WhenShown(int* shown, std::function<void(D&)> script) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, script, shown] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            ++*shown;
            script(*dialog);
        }
    });
    timer->start();
}

QPoint Client(int maskX, int maskYFromTop) {
    return {50 + maskX / 2, 50 + maskYFromTop / 2};
}

} // namespace

class MaskViewTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        AddRectangle(100, 100, 500, 300);
        for (double y : {20.0, 40.0, 60.0})
            AddLine({{100, y}, {500, y}});
        ASSERT_TRUE(doc->OnNewMask());
        ui->Clear();
        doc->SetModifiedFlag(FALSE);
        MakeView();
    }
    void TearDown() override {
        ui::base::CommandLayer::Instance().SetRoute({});
        view.reset();
        MaskTest::TearDown();
    }

    void MakeView() {
        view = std::make_unique<MaskView>(*doc, nullptr);
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        Shown();
        ui::base::CommandLayer::Instance().SetRoute(
            [this] { return std::vector<ui::base::CommandTarget*>{view.get()}; });
    }

    // What the view shows now.
    QImage Shown() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRgb Pixel(QPoint p) { return Shown().pixel(p); }
    static QRgb Grey(int v) { return qRgb(v, v, v); }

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

    std::unique_ptr<MaskView> view;
    std::vector<int> classes;
};

TEST_F(MaskViewTest, FirstPaintFitsHalfSizeAndCentres) {
    EXPECT_DOUBLE_EQ(view->Geometry().Zoom(), 0.5);
    EXPECT_EQ(view->Geometry().PanX(), 50);
    EXPECT_EQ(view->Geometry().PanY(), 50);
    EXPECT_EQ(doc->MaskViewDirty[0], 0);
}

// Each input from the same start, and what it leaves in the document and the view.
TEST_F(MaskViewTest, ClicksKeysAndTheWheel) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> input;
        std::function<void()> check;
    };
    const double zoom = 0.5;
    const auto expectZoom = [this](double z) { EXPECT_NEAR(view->Geometry().Zoom(), z, 1e-9); };
    const auto expectPan = [this](int x, int y) {
        EXPECT_EQ(view->Geometry().PanX(), x);
        EXPECT_EQ(view->Geometry().PanY(), y);
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"Shift click adds a zone seed at the mask pixel", nothing,
         [&] { Press(Client(300, 200), Qt::ShiftModifier), Release(Client(300, 200)); },
         [&] {
             ASSERT_EQ(Seeds(), 1);
             EXPECT_EQ(doc->ZoneSeeds2D[0][0], 300.0f);
             EXPECT_EQ(doc->ZoneSeeds2D[0][1], 200.0f);
             EXPECT_EQ(Zone(300, 200), 1);
             EXPECT_EQ(Tool(300, 200), 255);
             EXPECT_EQ(doc->MaskIsOld[0], 1);
         }},
        {"Ctrl Shift click probes the edge and adds no zone", [&] { Seed(300, 200); },
         [&] { Press(Client(300, 160), Qt::ControlModifier | Qt::ShiftModifier), Release(Client(300, 160)); },
         [&] {
             EXPECT_EQ(Seeds(), 1);
             EXPECT_TRUE(view->ClosestEdgeShown());
             EXPECT_EQ(view->ProbePoint(), (imaging::DibPoint{300, 240}));
             // The tool area ends 50 pixels in from the rectangle's top line.
             EXPECT_NEAR(view->EdgePoint().y, 400 - 149, 3);
             EXPECT_EQ(ui->PaneText(0), "Zone Number: 1");
         }},
        {"a Ctrl probe with no zero pixel in reach clears the mark and still shows the zone",
         [&] { doc->ToolMask[0]->Fill(255); },
         [&] { Press(Client(300, 200), Qt::ControlModifier), Release(Client(300, 200)); },
         [&] {
             EXPECT_FALSE(view->ClosestEdgeShown());
             EXPECT_EQ(ui->PaneText(0), "Zone Number: 0");
         }},
        {"a drag in a zone's interior pans and selects nothing", nothing,
         [&] {
             Press(Client(300, 200));
             QTest::mouseMove(view.get(), Client(300, 200) + QPoint(20, 10));
             Release(Client(300, 200) + QPoint(20, 10));
             Shown();
         },
         [&] {
             expectPan(70, 60);
             EXPECT_EQ(doc->CountLines(kLineSelected), 0);
         }},
        {"moving without a pressed button changes nothing", nothing,
         [&] { QTest::mouseMove(view.get(), QPoint(10, 10)), QTest::mouseMove(view.get(), QPoint(60, 40)); },
         [&] { expectPan(50, 50); }},
        {"a click on a line selects it at the next paint", nothing,
         [&] {
             QTest::mouseClick(view.get(), Qt::LeftButton, {}, Client(300, 20));
             Shown();
         },
         [&] {
             EXPECT_EQ(doc->LineStates[0][1], kLineSelected);
             EXPECT_EQ(doc->CountLines(kLineSelected), 1);
         }},
        {"the wheel zooms in by 1.4", nothing, [&] { Wheel(120); }, [&] { expectZoom(zoom * 1.4); }},
        {"the wheel zooms out by 1 / 1.4", nothing, [&] { Wheel(-120); }, [&] { expectZoom(zoom / 1.4); }},
        {"the wheel stops at the maximum zoom", nothing,
         [&] {
             for (int i = 0; i < 5; ++i)
                 Wheel(120);
         },
         [&] { expectZoom(1.0); }},
        {"Page Up zooms out", nothing, [&] { Key(Qt::Key_PageUp); },
         [&] { expectZoom(zoom * 0.7142857142857143); }},
        {"Page Down zooms in", nothing, [&] { Key(Qt::Key_PageDown); }, [&] { expectZoom(zoom * 1.4); }},
        {"keypad minus zooms out", nothing, [&] { Key(Qt::Key_Minus, Qt::KeypadModifier); },
         [&] { expectZoom(zoom * 0.7142857142857143); }},
        {"keypad plus zooms in", nothing, [&] { Key(Qt::Key_Plus, Qt::KeypadModifier); },
         [&] { expectZoom(zoom * 1.4); }},
        {"the minus of the main keys does not zoom", nothing, [&] { Key(Qt::Key_Minus); },
         [&] { expectZoom(zoom); }},
        {"arrows pan by 10", nothing,
         [&] { Key(Qt::Key_Left), Key(Qt::Key_Up), Key(Qt::Key_Up), Key(Qt::Key_Right), Key(Qt::Key_Right); },
         [&] { expectPan(60, 30); }},
        {"Shift Left turns the unlocked calibration a quarter", [&] { doc->locked = 0, doc->Certified = 1; },
         [&] { Key(Qt::Key_Left, Qt::ShiftModifier); },
         [&] {
             EXPECT_EQ(doc->CadRevision, 1);
             EXPECT_EQ(doc->Certified, 0);
             EXPECT_EQ(doc->MaskIsOld[0], 1);
             expectPan(50, 50);
         }},
        {"Shift Right leaves the locked calibration", [&] { doc->locked = 1, doc->Certified = 1; },
         [&] { Key(Qt::Key_Right, Qt::ShiftModifier); },
         [&] {
             EXPECT_EQ(doc->CadRevision, 0);
             EXPECT_EQ(doc->Certified, 1);
             EXPECT_EQ(doc->MaskIsOld[0], 0);
             expectPan(50, 50);
         }},
        {"Delete deletes the selected line",
         [&] { doc->LineStates[0][2] = kLineSelected, doc->Certified = 1; }, [&] { Key(Qt::Key_Delete); },
         [&] {
             EXPECT_EQ(doc->LineStates[0][2], kLineDeleted);
             EXPECT_EQ(doc->MaskLinesEdited[0], 1);
             EXPECT_EQ(doc->Certified, 0);
             EXPECT_TRUE(doc->IsModified());
         }},
        {"Delete with nothing selected changes nothing and keeps the certification",
         [&] { doc->Certified = 1; }, [&] { Key(Qt::Key_Delete); },
         [&] {
             EXPECT_EQ(doc->CountLines(kLineDeleted), 0);
             EXPECT_EQ(doc->MaskLinesEdited[0], 0);
             EXPECT_EQ(doc->MaskIsOld[0], 0);
             EXPECT_EQ(doc->Certified, 1);
             EXPECT_FALSE(doc->IsModified());
         }},
        {"N shows the next body style", [&] { doc->OnNewEmptyBodyStyle(), doc->CurrentStyle = 0; },
         [&] { Key(Qt::Key_N); }, [&] { EXPECT_EQ(doc->CurrentStyle, 1); }},
        {"keypad decimal point shows the next body style",
         [&] { doc->OnNewEmptyBodyStyle(), doc->CurrentStyle = 0; },
         [&] { Key(Qt::Key_Period, Qt::KeypadModifier); }, [&] { EXPECT_EQ(doc->CurrentStyle, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.prepare();
        doc->SetModifiedFlag(FALSE);
        c.input();
        c.check();
    }
}

// A press held until the display repainted opens Property Overrides at its release; a quick click
// leaves the line selected and the dialog opens at the next release.
TEST_F(MaskViewTest, APickOpensPropertyOverridesAtTheRelease) {
    int shown = 0;
    WhenShown<ui::mask::dialogs::PropertyOverridesDialog>(
        &shown, [](ui::mask::dialogs::PropertyOverridesDialog& d) { d.reject(); });
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, Client(300, 40));
    Shown();
    EXPECT_EQ(doc->LineStates[0][2], kLineSelected);
    QTest::qWait(30);
    EXPECT_EQ(shown, 0);

    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(390, 290));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(doc->LineStates[0][2], kLineNormal) << "the overrides return the line to normal";
    EXPECT_EQ(doc->MaskIsOld[0], 1);

    WhenShown<ui::mask::dialogs::PropertyOverridesDialog>(
        &shown, [](ui::mask::dialogs::PropertyOverridesDialog& d) { d.reject(); });
    Press(Client(300, 60));
    Shown();
    Release(Client(300, 60));
    EXPECT_EQ(shown, 2);
}

// The edge test of a click reads the display without writing to it.
TEST_F(MaskViewTest, TheClickEdgeTestLeavesTheDisplayAsShown) {
    Seed(300, 200);
    const QImage before = Shown();
    const CDib* display = doc->MaskDisplayBitmap[0];
    const std::vector<std::uint8_t> bytes(display->Bits(), display->Bits() + display->ImageSize());
    // The scanner band's left border, far from every line.
    const QPoint border = Client(130, 200);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, border);
    const QImage after = Shown();
    ASSERT_EQ(doc->MaskDisplayBitmap[0], display);
    EXPECT_EQ(std::memcmp(bytes.data(), display->Bits(), bytes.size()), 0);
    EXPECT_EQ(after, before);
    EXPECT_EQ(doc->CountLines(kLineSelected), 0);
}

// Every size and row comes from the tool mask, also when the scanner mask has another size.
TEST_F(MaskViewTest, SizesAndRowsComeFromTheToolMask) {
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
    EXPECT_EQ(view->Geometry().PanX(), 125);
    EXPECT_EQ(view->Geometry().PanY(), 100);
    const QImage shown = Shown();
    EXPECT_EQ(shown.pixel(124, 150), qRgb(0, 255, 0)) << "the frame hugs the tool mask's display";
    EXPECT_EQ(shown.pixel(125 + 150, 150), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(200, 100 + 100), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(200, 150), Grey(127));

    Press(QPoint(150, 110), Qt::ControlModifier);
    Release(QPoint(150, 110));
    EXPECT_EQ(view->ProbePoint().y, 180);
    EXPECT_EQ(ui->PaneText(0), "Zone Number: 7");
    Press(QPoint(150, 190), Qt::ControlModifier);
    Release(QPoint(150, 190));
    EXPECT_EQ(ui->PaneText(0), "Zone Number: 0");
}

// The pop-up menu as the operator sees it: which items are enabled in each state.
TEST_F(MaskViewTest, PopupMenuEnablesItemsByState) {
    using namespace ui::mask::view;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<QString> enabled;
    };
    const std::vector<QString> always = {"Mask Properties", "New Mask", "Regenerate"};
    const auto with = [&](std::vector<QString> more) {
        more.insert(more.begin(), always.begin(), always.end());
        return more;
    };
    const Case cases[] = {
        {"nothing selected, deleted or found", [] {}, always},
        {"a line selected", [&] { doc->LineStates[0][1] = kLineSelected; }, with({"Edge Properties"})},
        {"a line deleted", [&] { doc->LineStates[0][1] = kLineDeleted; }, with({"Restore Deleted Lines"})},
        {"defects found", [&] { AddDefect(40, 240, 0); }, with({"Process Defects Step 1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        std::map<QString, bool> items;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    items[action->text()] = action->isEnabled();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(view.get(), &event);
        ASSERT_EQ(items.size(), 7u);
        for (const auto& [text, enabled] : items) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), text) != c.enabled.end();
            EXPECT_EQ(enabled, expected) << text.toStdString();
        }
        doc->LineStates[0][1] = kLineNormal;
    }
}

TEST_F(MaskViewTest, CommandsActOnTheDocument) {
    using namespace ui::mask::view;
    ui::base::CommandLayer& layer = ui::base::CommandLayer::Instance();

    // New Mask drops the seeds and shows the mask half size in the middle.
    Seed(300, 200);
    Key(Qt::Key_PageDown);
    ASSERT_TRUE(layer.Execute(kNewMask));
    EXPECT_EQ(Seeds(), 0);
    EXPECT_DOUBLE_EQ(view->Geometry().Zoom(), 0.5);
    EXPECT_EQ(view->Geometry().PanX(), 50);

    // Round the corners, and Regenerate, which refills the seeded zone and rounds them too.
    doc->ToolRadius = 20;
    Seed(300, 200);
    EXPECT_EQ(Tool(153, 153), 255);
    ASSERT_TRUE(layer.Execute(kRoundCorners));
    EXPECT_EQ(Tool(153, 153), 0) << "corner rounded";
    EXPECT_EQ(Tool(300, 200), 255);
    ASSERT_TRUE(layer.Execute(kRegenerate));
    EXPECT_EQ(doc->MaskIsOld[0], 0);
    EXPECT_EQ(Zone(300, 200), 1);
    EXPECT_EQ(Tool(153, 153), 0) << "corner rounded";
    EXPECT_EQ(Tool(300, 200), 255);

    // View Full and the zoom buttons.
    ASSERT_TRUE(layer.Execute(ui::base::cmd::kViewFull));
    EXPECT_DOUBLE_EQ(view->Geometry().Zoom(), 1.0);
    ASSERT_TRUE(layer.Execute(ui::base::cmd::kZoomOut));
    EXPECT_NEAR(view->Geometry().Zoom(), 0.7142857142857143, 1e-12);
    ASSERT_TRUE(layer.Execute(ui::base::cmd::kZoomIn));
    EXPECT_NEAR(view->Geometry().Zoom(), 1.0, 1e-12);

    // Restore Deleted Lines.
    doc->LineStates[0][3] = kLineDeleted;
    ASSERT_TRUE(layer.Execute(kRestoreDeletedLines));
    EXPECT_EQ(doc->LineStates[0][3], kLineNormal);
    EXPECT_EQ(doc->MaskLinesEdited[0], 1);

    // Edge Properties on the selected line: the typed widths.
    int shown = 0;
    doc->LineStates[0][kRectangleLines] = kLineSelected;
    WhenShown<ui::mask::dialogs::EdgePropertiesDialog>(&shown,
                                                       [](ui::mask::dialogs::EdgePropertiesDialog& d) {
                                                           d.SetValues(40, 80);
                                                           d.accept();
                                                       });
    ASSERT_TRUE(layer.Execute(kEdgeProperties));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(doc->LineEdgeTolerances[0][kRectangleLines], 40);
    EXPECT_EQ(doc->LineToolTolerances[0][kRectangleLines], 80);

    // Mask Properties applies what it shows, also when closed with Esc.
    WhenShown<ui::mask::dialogs::MaskPropertiesDialog>(
        &shown, [](ui::mask::dialogs::MaskPropertiesDialog& d) { d.reject(); });
    ASSERT_TRUE(layer.Execute(kMaskProperties));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(doc->EdgeTolerance, 60);
}

// A Shift-click outside the mask image is refused with a message and adds no zone; the click just
// below the image counts as outside. Certification and the mask stay as they were.
TEST_F(MaskViewTest, AZoneSeedOutsideTheMaskImageIsRefused) {
    doc->Certified = 1;
    for (const QPoint outside : {QPoint(20, 150), Client(300, 400)}) {
        SCOPED_TRACE(outside.x());
        ui->Clear();
        Press(outside, Qt::ShiftModifier);
        Release(outside);
        EXPECT_EQ(Seeds(), 0);
        EXPECT_EQ(
            MessageTexts(),
            std::vector<std::string>{"The zone seed lies outside the mask image.  This zone was not added."});
        EXPECT_EQ(doc->Certified, 1);
        EXPECT_EQ(doc->MaskIsOld[0], 0);
    }
    Press(Client(300, 200), Qt::ShiftModifier);
    Release(Client(300, 200));
    ASSERT_EQ(Seeds(), 1);
    EXPECT_EQ(Zone(300, 200), 1);
}

// Step 1 from the mask view: refused while the calibration is not certified, and said so.
TEST_F(MaskViewTest, ProcessDefectsStep1ReportsItsOutcome) {
    AddDefect(40, 240, 0);
    ASSERT_TRUE(ui::base::CommandLayer::Instance().Execute(ui::mask::view::kProcessDefectsStep1));
    std::vector<std::string> texts = MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Can not process.  The calibration is not certified.");
    EXPECT_EQ(texts[1], "Process defects step 1 faild");

    ui->Clear();
    doc->CurrentDefects.step1Done = 1;
    ASSERT_TRUE(ui::base::CommandLayer::Instance().Execute(ui::mask::view::kProcessDefectsStep1));
    texts = MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Defect process step 1 was already completed.");
}

// The pixels of the view: background, frame, masks, lines of each state and the zone number.
TEST_F(MaskViewTest, DrawsMasksLinesAndZoneNumbers) {
    doc->LineStates[0][2] = kLineSelected;
    doc->LineStates[0][3] = kLineDeleted;
    doc->MarkCurrentStyleMaskDisplayOld();
    QImage shown = Shown();
    EXPECT_EQ(shown.pixel(200, 20), qRgb(0, 0, 255 - 4 * (20 * 63 / 300))) << "gradient above the display";
    EXPECT_EQ(shown.pixel(200, 299), qRgb(0, 0, 255 - 4 * (299 * 63 / 300)));
    EXPECT_EQ(shown.pixel(48, 150), qRgb(0, 255, 0)) << "frame";
    EXPECT_EQ(shown.pixel(200, 100), Grey(127)) << "the rectangle, a normal line";
    EXPECT_EQ(shown.pixel(200, 60), Grey(127)) << "line 1, normal";
    EXPECT_EQ(shown.pixel(200, 61), Grey(0));
    for (int y : {69, 70, 71})
        EXPECT_EQ(shown.pixel(200, y), Grey(255)) << "line 2, selected, row " << y;
    EXPECT_EQ(shown.pixel(200, 80), Grey(0)) << "line 3, deleted";

    // A zone: the tool area white inside the grey scanner band, and its number in green.
    auto greenAt = [](const QImage& image, QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) == qRgb(0, 255, 0))
                    return true;
        return false;
    };
    const QRect number(Client(300, 200), QSize(12, 16));
    EXPECT_FALSE(greenAt(shown, number));
    Press(Client(300, 200), Qt::ShiftModifier);
    Release(Client(300, 200));
    shown = Shown();
    EXPECT_TRUE(greenAt(shown, number)) << "zone number 1";
    EXPECT_EQ(shown.pixel(Client(180, 180)), Grey(255)) << "tool area";
    EXPECT_EQ(shown.pixel(Client(140, 200)), Grey(127)) << "scanner band";
    EXPECT_EQ(shown.pixel(Client(110, 200)), Grey(0)) << "beside the line";
}

// Defect markers: a cross, a plus or a rectangle by class, white on black and black on the tool
// area; before step 1 every defect is a cross.
TEST_F(MaskViewTest, DrawsADefectMarkerPerClass) {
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
        EXPECT_TRUE(cross(shown, m)) << "before step 1 at " << m.centre.x() << ", " << m.centre.y();

    MarkStep1Done();
    shown = Shown();
    EXPECT_TRUE(cross(shown, marks[0]));
    EXPECT_TRUE(plus(shown, marks[1]));
    EXPECT_FALSE(cross(shown, marks[1]));
    EXPECT_TRUE(rectangle(shown, marks[2]));
    EXPECT_TRUE(rectangle(shown, marks[3]));
}

// The widgets need the application object for the whole run.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::mask::view::RegisterMaskView();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
