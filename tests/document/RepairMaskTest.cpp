#include "MaskFixture.h"

#include "document/DocumentManager.h"

#include "afx/CFile.h"

#include <cmath>
#include <string>

using namespace document_test;
using document::kLineDeleted;
using document::kLineNormal;
using document::kLineSelected;

namespace {

// Messages are compared by their start.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

// With the default tolerances (edge 60, tool 100) and MaskScale 1, a row through a zone bounded by a
// vertical line at x = 50 and one at x = 550: the edge stroke covers 60 pixels, the tool stroke 100.
TEST_F(MaskTest, NewMaskAndZoneGiveTheToleranceBandsOnARow) {
    AddRectangle(50, 50, 550, 350);
    ASSERT_TRUE(doc->OnNewMask());
    EXPECT_EQ(doc->MaskScale, 1.0);
    EXPECT_EQ(doc->ToolMask[0]->GetDimensions(), (imaging::DibSize{600, 400}));
    EXPECT_EQ(Tool(300, 200), 0) << "no zone yet: no area";
    EXPECT_EQ(MessageTexts().back(),
              "To select regions, hold the shift \nkey down and press the left mouse button.");

    ASSERT_TRUE(Seed(300, 200));
    struct Case {
        int x, tool, scanner, zone;
    } cases[] = {
        {10, 0, 0, 0},      {20, 0, 0, 0},      {49, 0, 0, 1}, // the 3-pixel fill wall belongs to the zone
        {80, 0, 0, 1},      {81, 0, 127, 1},    {90, 0, 127, 1},    {100, 0, 127, 1},
        {101, 255, 127, 1}, {110, 255, 127, 1}, {300, 255, 127, 1}, {500, 255, 127, 1},
        {501, 0, 127, 1},   {520, 0, 127, 1},   {521, 0, 0, 1},     {560, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tool(c.x, 200), c.tool) << "x " << c.x;
        EXPECT_EQ(Scanner(c.x, 200), c.scanner) << "x " << c.x;
        EXPECT_EQ(Zone(c.x, 200), c.zone) << "x " << c.x;
    }
    // 40 pixels from the line: scanner band only; 60 pixels: tool area as well.
    EXPECT_EQ(Tool(90, 200) | Scanner(90, 200), 127);
    EXPECT_EQ(Tool(110, 200) | Scanner(110, 200), 255);
    EXPECT_EQ(doc->MaskIsOld[0], 1);
}

TEST_F(MaskTest, LineOwnTolerancesAndMaskScaleSetTheWidths) {
    UseSensorImage(4000, 3000); // 12 Mpx: MaskScale 0.75 (6.75 Mpx)
    AddLine({{1000, 100}, {1000, 2900}});
    AddLine({{3000, 100}, {3000, 2900}});
    doc->LineEdgeTolerances[0][1] = 40; // 30 mask pixels
    doc->LineToolTolerances[0][1] = 80; // 60 mask pixels
    ASSERT_TRUE(doc->OnNewMask());
    ASSERT_EQ(doc->MaskScale, 0.75);
    ASSERT_EQ(doc->ToolLineBitmap[0]->GetDimensions(), (imaging::DibSize{3000, 2250}));
    auto strokeWidth = [&](const CDib* dib, int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            n += At(dib, x, 1000) == 0 ? 1 : 0;
        return n;
    };
    // Line 0 at mask x 750 with the globals (edge 60, tool 100 -> 45 and 75 pixels).
    EXPECT_EQ(strokeWidth(doc->EdgeLineBitmap[0], 600, 900), 45);
    EXPECT_EQ(strokeWidth(doc->ToolLineBitmap[0], 600, 900), 75);
    EXPECT_EQ(strokeWidth(doc->EdgeLineBitmap[0], 2100, 2400), 30);
    EXPECT_EQ(strokeWidth(doc->ToolLineBitmap[0], 2100, 2400), 60);
}

// A line of more than 1666 points is drawn whole, so a zone inside a closed one does not leak.
TEST_F(MaskTest, ALineOfManyPointsClosesItsZone) {
    std::vector<std::pair<double, double>> circle;
    const int n = 2000;
    for (int i = 0; i <= n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        circle.emplace_back(300 + 150 * std::cos(a), 200 + 150 * std::sin(a));
    }
    AddLine(circle);
    ASSERT_TRUE(doc->OnNewMask());
    ASSERT_TRUE(Seed(300, 200));
    EXPECT_EQ(Zone(300, 200), 1);
    EXPECT_EQ(Zone(5, 5), 0);
    EXPECT_EQ(Zone(595, 395), 0);
    // The last part of the circle (beyond point 1666, angles above 300 degrees) is a wall too.
    for (double a = 5.3; a < 6.2; a += 0.1) {
        EXPECT_EQ(Zone(static_cast<int>(300 + 130 * std::cos(a)), static_cast<int>(200 + 130 * std::sin(a))),
                  1);
        EXPECT_EQ(Zone(static_cast<int>(300 + 170 * std::cos(a)), static_cast<int>(200 + 170 * std::sin(a))),
                  0);
    }
}

TEST_F(MaskTest, RegenerateKeepsZoneNumbersAndRoundsTheToolCorners) {
    AddRectangle(50, 50, 550, 350);
    AddLine({{300, 50}, {300, 350}});
    doc->ToolTolerance = 20; // 10 pixels on either side of a line
    doc->EdgeTolerance = 10;
    ASSERT_TRUE(doc->OnNewMask());
    ASSERT_TRUE(Seed(450, 200)); // right half first
    ASSERT_TRUE(Seed(150, 200));
    EXPECT_EQ(Zone(450, 200), 1);
    EXPECT_EQ(Zone(150, 200), 2);
    EXPECT_EQ(Tool(61, 61), 255) << "a square corner before rounding";

    ui->Clear();
    doc->Certified = 1;
    ASSERT_TRUE(doc->OnRegenerate());
    EXPECT_EQ(Zone(450, 200), 1);
    EXPECT_EQ(Zone(150, 200), 2);
    EXPECT_EQ(doc->ZoneSeeds2D[0].GetSize(), 4);
    EXPECT_EQ(doc->MaskIsOld[0], 0);
    EXPECT_EQ(doc->Certified, 0);
    // Radius 50: the corner pixel goes, the middle and the straight edges stay.
    EXPECT_EQ(Tool(61, 61), 0);
    EXPECT_EQ(Tool(150, 200), 255);
    EXPECT_EQ(Tool(61, 200), 255);
    EXPECT_EQ(Tool(150, 61), 255);
    EXPECT_EQ(Scanner(56, 56), 127) << "the scanner band keeps its corners";
    // Progress only: the rounding reported progress and pumped nothing.
    EXPECT_EQ(ui->PumpCount(), 0);
    EXPECT_FALSE(ui->ProgressPositions().empty());
    EXPECT_EQ(MessageTexts().back(),
              "To see the closest edge algorithm \nworking, hold the control key down and slide \nthe mouse "
              "around in the white area.");
}

// The masks against the plain steps, computed here pixel by pixel: the fill lines 3 pixels wide, each
// seed's 4-connected region within them in click order (the first seed also numbers the lines as zone
// 1), the tool mask as fill AND tool band with rounded corners, the scanner mask as fill AND edge band
// with 255 as 127. Regenerate and New Mask with zone clicks and Round the corners must both give them.
TEST_F(MaskTest, RegenerateAndZoneClicksGiveTheMasksOfThePlainSteps) {
    const int w = 600;
    const int h = 400;
    for (int l = 0; l < 3; ++l) {
        std::vector<std::pair<double, double>> across;
        std::vector<std::pair<double, double>> down;
        for (int k = 0; k <= 60; ++k) {
            across.emplace_back(10.0 * k, 70 + 120 * l + 9 * std::sin(k / 3.0 + l));
            down.emplace_back(90 + 190 * l + 7 * std::cos(k / 4.0 + l), 400.0 * k / 60);
        }
        AddLine(across);
        AddLine(down);
    }
    AddLine({{300, 0}, {300, 400}});
    std::vector<std::pair<double, double>> circle;
    for (int i = 0; i <= 90; ++i)
        circle.emplace_back(470 + 40 * std::cos(i * M_PI / 45), 130 + 40 * std::sin(i * M_PI / 45));
    AddLine(circle);
    doc->ToolTolerance = 24;
    doc->EdgeTolerance = 12;
    doc->ToolRadius = 14;
    doc->LineEdgeTolerances[0][2] = 6;
    doc->LineToolTolerances[0][2] = 14;
    doc->LineStates[0][3] = kLineDeleted;
    doc->LineStates[0][4] = kLineSelected;
    // On the upright line first; then cells, the circle, a cell twice, a cell split by the deleted line.
    const std::vector<std::pair<int, int>> seeds = {{300, 200}, {40, 20},   {200, 150}, {470, 130},
                                                    {45, 30},   {560, 380}, {420, 60},  {150, 390}};

    auto click = [&] {
        ASSERT_TRUE(doc->OnNewMask());
        for (const auto& [x, y] : seeds)
            ASSERT_TRUE(Seed(x, y));
    };
    auto expectPlainSteps = [&](const char* path) {
        SCOPED_TRACE(path);
        ASSERT_EQ(doc->ToolMask[0]->GetDimensions(), (imaging::DibSize{w, h}));
        auto pen = [&](document::LinePenRule rule, document::LinePen linePen, std::uint8_t background) {
            auto dib = std::make_unique<CDib>(w, h, 8);
            dib->CreateSection();
            dib->Fill(background);
            doc->DrawBoundaryLines(*dib, rule, linePen, 1.0);
            return dib;
        };
        const auto lines = pen(document::LinePenRule::Plain, {3, 255}, 0);
        const auto toolBand = pen(document::LinePenRule::ToolWidth, {24, 0}, 255);
        const auto edgeBand = pen(document::LinePenRule::EdgeWidth, {12, 0}, 255);

        std::vector<int> zone(static_cast<std::size_t>(w * h), 0);
        auto index = [&](int x, int y) { return static_cast<std::size_t>(y * w + x); };
        int number = 0;
        for (const auto& [sx, sy] : seeds) {
            ++number;
            if (number == 1)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (At(lines.get(), x, y) != 0)
                            zone[index(x, y)] = 1;
            std::vector<std::pair<int, int>> open = {{sx, sy}};
            while (!open.empty()) {
                const auto [x, y] = open.back();
                open.pop_back();
                if (x < 0 || y < 0 || x >= w || y >= h || zone[index(x, y)] != 0 ||
                    At(lines.get(), x, y) != 0)
                    continue;
                zone[index(x, y)] = number;
                open.insert(open.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
            }
        }
        CDib tool(w, h, 8);
        tool.CreateSection();
        CDib scanner(w, h, 8);
        scanner.CreateSection();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int fill = zone[index(x, y)] != 0 || At(lines.get(), x, y) != 0 ? 255 : 0;
                const std::size_t at = static_cast<std::size_t>(h - 1 - y) * tool.RowStride() + x;
                tool.Bits()[at] = static_cast<std::uint8_t>(fill & At(toolBand.get(), x, y));
                const int edge = fill & At(edgeBand.get(), x, y);
                scanner.Bits()[at] = static_cast<std::uint8_t>(edge == 255 ? 127 : edge);
                ASSERT_EQ(At(doc->ToolFillBitmap[0], x, y), fill) << x << ", " << y;
                ASSERT_EQ(At(doc->ScannerFillBitmap[0], x, y), fill) << x << ", " << y;
                ASSERT_EQ(Zone(x, y), zone[index(x, y)]) << x << ", " << y;
            }
        tool.RoundCorners(14, nullptr, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(Tool(x, y), At(&tool, x, y)) << x << ", " << y;
                ASSERT_EQ(Scanner(x, y), At(&scanner, x, y)) << x << ", " << y;
            }
        // The fixture reaches what it is meant to: several zones, rounded corners, both bands.
        EXPECT_EQ(Zone(470, 130), 4);
        EXPECT_EQ(Zone(420, 60), 7);
        EXPECT_EQ(Zone(150, 390), 8);
        EXPECT_EQ(Zone(300, 200), 1);
        EXPECT_NE(std::vector<std::uint8_t>(tool.Bits(), tool.Bits() + tool.ImageSize()),
                  std::vector<std::uint8_t>(doc->ToolFillBitmap[0]->Bits(),
                                            doc->ToolFillBitmap[0]->Bits() + tool.ImageSize()));
    };

    click();
    ASSERT_TRUE(doc->OnRegenerate());
    expectPlainSteps("Regenerate");
    click();
    ASSERT_TRUE(doc->OnRoundCorners());
    expectPlainSteps("zone clicks");
}

TEST_F(MaskTest, RegenerateAfterLineEditsIsRefusedUntilNewMask) {
    AddRectangle(50, 50, 550, 350);
    AddLine({{300, 50}, {300, 350}});
    ASSERT_TRUE(doc->OnNewMask());
    ASSERT_TRUE(Seed(150, 200));
    ASSERT_TRUE(doc->PickBoundaryLines(300, 200));
    doc->DeleteSelectedLines();
    ASSERT_EQ(doc->LineStates[0][1], kLineDeleted);
    EXPECT_EQ(doc->MaskLinesEdited[0], 1);

    const std::vector<int> before(doc->ToolMask[0]->Bits(),
                                  doc->ToolMask[0]->Bits() + doc->ToolMask[0]->ImageSize());
    ui->Clear();
    EXPECT_FALSE(doc->OnRegenerate());
    EXPECT_TRUE(StartsWith(MessageTexts().at(0), "The mask can not be regenerated because"));
    EXPECT_EQ(
        std::vector<int>(doc->ToolMask[0]->Bits(), doc->ToolMask[0]->Bits() + doc->ToolMask[0]->ImageSize()),
        before);
    ASSERT_TRUE(doc->OnNewMask());
    EXPECT_EQ(doc->ZoneSeeds2D[0].GetSize(), 0);
    EXPECT_TRUE(doc->OnRegenerate());
}

TEST_F(MaskTest, ZoneClickNeedsWorkingBitmapsOfTheMaskSize) {
    AddRectangle(50, 50, 550, 350);
    // The document's initial working bitmaps (300 x 200) are not the masks of a 600 x 400 image.
    EXPECT_FALSE(doc->AddZoneSeed(100, 100));
    EXPECT_TRUE(StartsWith(MessageTexts().back(), "\"Regenerate\" or \"New Mask\" required"));
    EXPECT_EQ(doc->ZoneSeeds2D[0].GetSize(), 0);
    // Nor are masks made for another sensor image.
    ASSERT_TRUE(doc->OnNewMask());
    UseSensorImage(500, 400);
    EXPECT_FALSE(Seed(100, 100));
    UseSensorImage(600, 400);
    EXPECT_TRUE(Seed(100, 100));
}

TEST_F(MaskTest, ZoneSeedsStopAt255) {
    UseSensorImage(60, 40);
    ASSERT_TRUE(doc->OnNewMask());
    for (int i = 0; i < document::kMaxZones; ++i)
        ASSERT_TRUE(doc->AddZoneSeed(i % 60, 20)) << i;
    EXPECT_EQ(Zone(30, 20), 1) << "no lines: the first zone covers everything";
    ui->Clear();
    EXPECT_FALSE(doc->AddZoneSeed(10, 20));
    EXPECT_EQ(doc->ZoneSeeds2D[0].GetSize(), 2 * 255);
    EXPECT_EQ(doc->ZoneSeeds3D[0].GetSize(), 3 * 255);
    EXPECT_TRUE(StartsWith(MessageTexts().at(0), "A mask holds at most 255 zones."));
}

TEST_F(MaskTest, PickingSelectsEveryNormalLineWithin5Pixels) {
    AddLine({{100, 100}, {100, 300}});
    AddLine({{108, 100}, {108, 300}});
    AddLine({{300, 100}}); // one point: no segment
    doc->ComputeMaskScale();
    // Mask rows count from the bottom of ToolMask (the document's initial 300 x 200).
    const int h = doc->ToolMask[0]->Height();
    struct Case {
        int x, y;
        std::vector<std::int32_t> states;
        bool selected;
    } cases[] = {
        {104, 200, {kLineSelected, kLineSelected, kLineNormal}, true},
        {96, 200, {kLineSelected, kLineNormal, kLineNormal}, true}, // the last pick's selection is undone
        {95, 200, {kLineNormal, kLineNormal, kLineNormal}, false},
        {100, 320, {kLineNormal, kLineNormal, kLineNormal}, false}, // beyond the end by more than 5
        {300, 100, {kLineNormal, kLineNormal, kLineNormal}, false},
    };
    for (const Case& c : cases) {
        doc->MaskViewDirty[0] = 0;
        EXPECT_EQ(doc->PickBoundaryLines(c.x, h - c.y), c.selected) << c.x << "," << c.y;
        EXPECT_EQ(std::vector<std::int32_t>(doc->LineStates[0].begin(), doc->LineStates[0].end()), c.states)
            << c.x << "," << c.y;
        EXPECT_EQ(doc->MaskViewDirty[0], c.selected ? 1 : 0);
    }
    // A deleted line is not selected, though the click is on it; restoring makes it selectable again.
    doc->LineStates[0][0] = kLineDeleted;
    doc->MaskViewDirty[0] = 0;
    EXPECT_FALSE(doc->PickBoundaryLines(98, h - 200));
    EXPECT_EQ(doc->LineStates[0][0], kLineDeleted);
    EXPECT_EQ(doc->MaskViewDirty[0], 1) << "a near segment redraws even when nothing is selected";
    doc->Certified = 1;
    doc->RestoreDeletedLines();
    EXPECT_EQ(doc->LineStates[0][0], kLineNormal);
    EXPECT_EQ(doc->MaskLinesEdited[0], 1);
    EXPECT_EQ(doc->Certified, 0);
    EXPECT_TRUE(doc->PickBoundaryLines(98, h - 200));
}

TEST_F(MaskTest, DeleteWithoutSelectedLinesChangesNothing) {
    AddLine({{100, 100}, {100, 300}});
    doc->Certified = 1;
    doc->SetModifiedFlag(FALSE);
    doc->DeleteSelectedLines();
    EXPECT_EQ(doc->LineStates[0][0], kLineNormal);
    EXPECT_EQ(doc->MaskLinesEdited[0], 0);
    EXPECT_EQ(doc->Certified, 1);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(MaskTest, EdgePropertiesAndOverridesOnSelectedLines) {
    AddLine({{10, 10}, {20, 20}});
    AddLine({{30, 10}, {40, 20}});
    AddLine({{50, 10}, {60, 20}});
    doc->LineStates[0][0] = kLineSelected;
    doc->LineStates[0][1] = kLineSelected;
    doc->LineEdgeTolerances[0][1] = 30;
    doc->LineToolTolerances[0][0] = 70;
    int edge = 0, tool = 0;
    doc->OverrideFields(edge, tool);
    EXPECT_EQ(edge, 30);
    EXPECT_EQ(tool, 70);
    doc->SelectedLineTolerances(edge, tool);
    EXPECT_EQ(edge, 30) << "the selected line with the highest index";
    EXPECT_EQ(tool, -1);

    struct Case {
        int edge, tool;
        bool applied;
        const char* message;
    } cases[] = {
        {61, 50, false, "61 > 60 \nYou are not allowd to increase the tolerance value.\nPlease try again."},
        {50, 101, false,
         "101 > 100 \nYou are not allowd to increase the tolerance value.\nPlease try again."},
        {-5, 50, false, "Scanner tolerance -5 is outside -1 to 500.\nPlease try again."},
        {-1, -1, true, nullptr},
        {40, 90, true, nullptr},
    };
    int expectedEdge = -1;
    for (const Case& c : cases) {
        ui->Clear();
        doc->Certified = 1;
        doc->MaskIsOld[0] = 0;
        doc->SetModifiedFlag(FALSE);
        EXPECT_EQ(doc->SetSelectedLineTolerances(c.edge, c.tool), c.applied) << c.edge << " " << c.tool;
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->Certified, c.applied ? 0 : 1);
        EXPECT_EQ(doc->MaskIsOld[0], c.applied ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
        }
        if (c.applied)
            expectedEdge = c.edge;
        EXPECT_EQ(doc->LineEdgeTolerances[0][0], expectedEdge);
        EXPECT_EQ(doc->LineEdgeTolerances[0][2], -1) << "a line not selected keeps its values";
        EXPECT_EQ(doc->LineStates[0][0], kLineSelected);
    }

    // Property Overrides: out-of-range values change nothing; the selected lines take the values
    // and return to normal, and a change withdraws the certification.
    doc->Certified = 1;
    EXPECT_FALSE(doc->ApplyPropertyOverrides(501, 10));
    EXPECT_EQ(doc->LineStates[0][0], kLineSelected);
    EXPECT_TRUE(doc->ApplyPropertyOverrides(20, 30));
    EXPECT_EQ(doc->LineStates[0][0], kLineNormal);
    EXPECT_EQ(doc->LineStates[0][1], kLineNormal);
    EXPECT_EQ(doc->LineEdgeTolerances[0][1], 20);
    EXPECT_EQ(doc->LineToolTolerances[0][1], 30);
    EXPECT_EQ(doc->Certified, 0);
}

TEST_F(MaskTest, MaskPropertiesHoldTheRangeAndMarkChanges) {
    struct Case {
        const char *edge, *tool, *radius;
        int edgeValue, toolValue, radiusValue;
        std::vector<std::string> messages;
        bool changed;
    } cases[] = {
        {"60", "100", "50", 60, 100, 50, {}, false},
        {"2",
         "2",
         "x",
         3,
         3,
         3,
         {"Scanner tollerance minimum is 3. Setting to 3 now.",
          "Tool tollerance minimum is 3. Setting to 3 now.", "Tool radius minimum is 3. Setting to 3 now."},
         true},
        {"600", "100", "50", 500, 100, 50, {"Scanner tolerance maximum is 500. Setting to 500 now."}, true},
        {"40", "80", "30", 40, 80, 30, {}, true},
    };
    for (const Case& c : cases) {
        doc->EdgeTolerance = 60;
        doc->ToolTolerance = 100;
        doc->ToolRadius = 50;
        doc->MaskIsOld[0] = 0;
        doc->Certified = 1;
        ui->Clear();
        doc->ApplyMaskProperties(c.edge, c.tool, c.radius);
        EXPECT_EQ(doc->EdgeTolerance, c.edgeValue);
        EXPECT_EQ(doc->ToolTolerance, c.toolValue);
        EXPECT_EQ(doc->ToolRadius, c.radiusValue);
        EXPECT_EQ(MessageTexts(), c.messages);
        EXPECT_EQ(doc->MaskIsOld[0], c.changed ? 1 : 0);
        EXPECT_EQ(doc->Certified, c.changed ? 0 : 1);
        EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "MaskEdgeTolerance", ""),
                  CString(std::to_string(c.edgeValue).c_str()));
    }
}

// While Regenerate works (here: at its progress reports), what would free or change the masks is
// refused with a message, a scan waits until the masks are done, and the document cannot be closed.
TEST_F(MaskTest, WorkOnTheMasksRefusesOrDefersWhatWouldDisturbIt) {
    document::DocumentManager manager;
    CVarnoluxDoc* managed = manager.FileNew();
    ASSERT_NE(managed, nullptr);
    doc.reset();
    CVarnoluxDoc& d = *managed;
    SMLTransform identity;
    d.forward = identity;
    d.inverse = identity;
    d.xOffset = d.yOffset = 0;
    d.scale = 1.0;
    std::vector<double> line{50, 50, 0, 250, 50, 0, 250, 150, 0, 50, 150, 0, 50, 50, 0};
    d.AddBoundaryPolyline(line.data(), 5);
    ASSERT_TRUE(d.OnNewMask());
    ASSERT_TRUE(d.AddZoneSeed(150, 100));

    d.CurrentVehicle.valid = 1;
    bool checked = false;
    int validDuringWork = -1;
    ui->OnProgress([&](int) {
        if (checked)
            return;
        checked = true;
        EXPECT_TRUE(d.MaskWorkRunning());
        EXPECT_FALSE(d.OnNewMask());
        EXPECT_FALSE(d.OnRegenerate());
        EXPECT_FALSE(d.OnRoundCorners());
        EXPECT_FALSE(d.AddZoneSeed(150, 100));
        EXPECT_FALSE(d.LoadMaskBitmap(true));
        EXPECT_EQ(d.ProcessDefectsStep1(), 0);
        EXPECT_FALSE(manager.CloseDocument(d));
        d.OnScanComplete(); // would clear the vehicle at once if it ran now
        validDuringWork = d.CurrentVehicle.valid;
    });
    ui->Clear();
    ASSERT_TRUE(d.OnRegenerate());
    ui->OnProgress({});
    ASSERT_TRUE(checked);
    EXPECT_EQ(validDuringWork, 1);
    EXPECT_EQ(d.CurrentVehicle.valid, 0) << "the scan ran when the masks were done";
    EXPECT_FALSE(d.MaskWorkRunning());
    EXPECT_EQ(ui->FileChoices().size(), 0u) << "the load was refused before asking for a file";
    const std::vector<std::string> texts = MessageTexts();
    const std::string busy = "The repair masks are being made.  Please wait until they are done.";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), busy), 6);
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "The document is making its repair masks.  Close it when they are done."),
              1);
    EXPECT_EQ(manager.Documents().size(), 1u);
}
