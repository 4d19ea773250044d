// Defect processing: classifying defects against the repair masks, placing them on a real body, and
// emptying the defect list with its defect images.
#include "BoxBody.h"
#include "DocumentFixture.h"

#include "document/DefectProcessing.h"
#include "document/DocumentFile.h"

#include "kit/IwGfx.h"

#include "qvtlink/QvtLink.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace document_test {
namespace {

using document::kNoSurfaceCoordinate;
using document::NoSurfacePoint;

void AddDefect(CVarnoluxDoc& doc, float x, float y) {
    auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
    *record = {x, y, 1.0f, 1.0f, 1.0f};
    doc.CurrentDefects.defects.Add(record);
}

CDib* NewBitmap(int width, int height, std::uint8_t value = 0) {
    auto* dib = new CDib(width, height, 8);
    dib->CreateSection();
    dib->Fill(value);
    return dib;
}

void Replace(CDib*& member, CDib* bitmap) {
    delete member;
    member = bitmap;
}

// Sets the pixels of columns x0..x1 and bitmap rows y0..y1 (row 0 at the bottom).
void FillRect(CDib* dib, int x0, int y0, int x1, int y1, std::uint8_t value) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            dib->Bits()[static_cast<size_t>(y) * dib->RowStride() + x] = value;
}

void ExpectNear(const IwVector3d& a, const IwVector3d& b, double tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

void ExpectNotPlaced(const IwVector3d& point, const IwVector3d& normal, const std::string& what) {
    EXPECT_EQ(point, NoSurfacePoint()) << what;
    EXPECT_EQ(normal, IwVector3d(0, 0, 0)) << what;
}

class DefectStepsTest : public DocumentTest {
protected:
    // A certified document whose current sensor image is width x height.
    void Prepare(CVarnoluxDoc& doc, int width = 300, int height = 200) {
        doc.Certified = 1;
        if (width != 300 || height != 200)
            Replace(doc.SensorBitmaps[doc.CurrentSensor], NewBitmap(width, height));
    }
    const DefectProcessRecord& Record(const CVarnoluxDoc& doc, int i) {
        return doc.CurrentDefects.records[i];
    }
};

// --- step 1 ---

TEST_F(DefectStepsTest, Step1ClassifiesAgainstTheMasksWithZonesEdgesAndOffsets) {
    CVarnoluxDoc doc;
    Prepare(doc); // 300 x 200: MaskScale 1
    CDib* tool = doc.ToolMask[0];
    CDib* scanner = doc.ScannerMask[0];
    CDib* zones = doc.ZoneBitmap[0];
    tool->Fill(0);
    scanner->Fill(0);
    zones->Fill(0);
    FillRect(tool, 100, 50, 199, 149, 255);
    FillRect(scanner, 80, 30, 219, 169, 127);   // under the tool area too: 255 | 127 = 255
    FillRect(scanner, 240, 190, 259, 199, 127); // up to the top row
    FillRect(scanner, 20, 20, 29, 29, 50);      // a value no mask editor writes
    FillRect(zones, 50, 0, 149, 199, 3);
    FillRect(zones, 150, 0, 299, 199, 5);
    doc.DefectOffsetX = 4;
    doc.DefectOffsetY = -2;

    // pixelX = trunc(4 + x), pixelY = trunc(200 - (y - 2)).
    struct Case {
        float x, y;
        int pixelX, pixelY, defectClass, zone;
        std::optional<std::pair<int, int>> edge; // exact edge pixel, when the case fixes it
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {99.5f, 101.7f, 103, 100, 3, 3, std::nullopt}, // tool area, 4 pixels right of its left edge
        {146.0f, 55.0f, 150, 147, 3, 5, std::nullopt}, // tool area, 2 pixels below its top edge
        {86.0f, 102.0f, 90, 100, 2, 3, {{90, 100}}},   // scanner band: the tool mask is 0 all around
        {36.0f, 102.0f, 40, 100, 1, 0, {{40, 100}}},   // outside both masks
        {21.0f, 177.0f, 25, 25, 1, 0, std::nullopt},   // mask value 50: outside
        {246.0f, 3.0f, 250, 199, 2, 5, std::nullopt},  // the top row but one
        {246.0f, 2.0f, 250, 200, 1, 0, std::nullopt},  // the top row: one past the masks
        {-4.6f, 102.0f, 0, 100, 1, 0, std::nullopt},   // -0.6 truncates to 0
        {1e30f, 102.0f, INT_MAX, 100, 1, 0, std::nullopt}, {nan, nan, INT_MIN, INT_MIN, 1, 0, std::nullopt},
    };
    for (const Case& c : cases)
        AddDefect(doc, c.x, c.y);

    ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_EQ(doc.CurrentDefects.step1Done, 1);
    EXPECT_EQ(doc.CurrentDefects.step2Done, 0);
    EXPECT_EQ(doc.MaskScale, 1.0);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        const DefectProcessRecord& r = Record(doc, i);
        const std::string what = "defect " + std::to_string(i);
        EXPECT_EQ(r.pixelX, c.pixelX) << what;
        EXPECT_EQ(r.pixelY, c.pixelY) << what;
        EXPECT_EQ(r.defectClass, c.defectClass) << what;
        EXPECT_EQ(r.zone, c.zone) << what;
        if (c.edge) {
            EXPECT_EQ(r.edgeFound, 1) << what;
            EXPECT_EQ(r.edgePixelX, c.edge->first) << what;
            EXPECT_EQ(r.edgePixelY, c.edge->second) << what;
        }
        // Step 1 places nothing: every point starts as "not placed".
        ExpectNotPlaced(doc.CurrentDefects.points[i], doc.CurrentDefects.normals[i], what);
        ExpectNotPlaced(r.edgePoint, r.edgeNormal, what);
    }
    // The closest edges of the tool area: the zero pixels beyond its left and its top edge.
    EXPECT_EQ(Record(doc, 0).edgeFound, 1);
    EXPECT_GE(Record(doc, 0).edgePixelX, 94);
    EXPECT_LE(Record(doc, 0).edgePixelX, 99);
    EXPECT_EQ(Record(doc, 0).edgePixelY, 100);
    EXPECT_EQ(Record(doc, 1).edgeFound, 1);
    EXPECT_EQ(Record(doc, 1).edgePixelX, 150);
    EXPECT_GE(Record(doc, 1).edgePixelY, 150);
    EXPECT_LE(Record(doc, 1).edgePixelY, 155);
    // Far outside the bitmap there is no zero pixel to find.
    EXPECT_EQ(Record(doc, 8).edgeFound, 0);
    EXPECT_EQ(Record(doc, 9).edgeFound, 0);
}

TEST_F(DefectStepsTest, Step1MapsSensorPixelsToScaledMasksAndBack) {
    CVarnoluxDoc doc;
    Prepare(doc, 10000, 1000); // 10,000,000 pixels: MaskScale 0.75
    Replace(doc.ToolMask[0], NewBitmap(7500, 750, 255));
    Replace(doc.ScannerMask[0], NewBitmap(7500, 750, 0));
    Replace(doc.ZoneBitmap[0], NewBitmap(7500, 750, 0));
    FillRect(doc.ToolMask[0], 75, 40, 75, 40, 0); // the only edge pixel
    FillRect(doc.ZoneBitmap[0], 7, 734, 7, 734, 9);
    AddDefect(doc, 10.9f, 20.7f);   // pixel (10, 979), mask pixel (7, 734)
    AddDefect(doc, 100.0f, 946.0f); // pixel (100, 54), mask pixel (75, 40)
    AddDefect(doc, 120.0f, 920.0f); // pixel (120, 80), mask pixel (90, 60)

    ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
    EXPECT_EQ(doc.MaskScale, 0.75);
    struct Expected {
        int pixelX, pixelY, defectClass, zone, edgeFound;
    };
    const Expected expected[] = {
        {10, 979, 3, 9, 0}, // the edge pixel lies beyond the search radius
        {100, 54, 1, 0, 1},
        {120, 80, 3, 0, 1},
    };
    for (int i = 0; i < 3; ++i) {
        const DefectProcessRecord& r = Record(doc, i);
        EXPECT_EQ(r.pixelX, expected[i].pixelX) << i;
        EXPECT_EQ(r.pixelY, expected[i].pixelY) << i;
        EXPECT_EQ(r.defectClass, expected[i].defectClass) << i;
        EXPECT_EQ(r.zone, expected[i].zone) << i;
        EXPECT_EQ(r.edgeFound, expected[i].edgeFound) << i;
        if (r.edgeFound) {
            EXPECT_EQ(r.edgePixelX, 100) << i; // 75 / 0.75
            EXPECT_EQ(r.edgePixelY, 53) << i;  // 40 / 0.75, truncated
        }
    }
}

// The masks were made from sensor 1's 10000 x 1000 image (MaskScale 0.75): step 1 classifies against
// that image whichever sensor is shown, also one whose image has another size or none.
TEST_F(DefectStepsTest, Step1ClassifiesAgainstTheImageTheMasksWereMadeFrom) {
    struct Expected {
        float x, y;
        int pixelX, pixelY, defectClass, zone;
    };
    const Expected expected[] = {
        {10.0f, 20.0f, 10, 980, 3, 4},     // mask (7, 735): tool area
        {200.0f, 100.0f, 200, 900, 2, 4},  // mask (150, 675): scanner band
        {200.0f, 900.0f, 200, 100, 1, 4},  // mask (150, 75): outside
        {6000.0f, 900.0f, 6000, 100, 1, 0} // mask (4500, 75): outside, no zone
    };
    struct Shown {
        const char* what;
        int sensor;
        std::optional<std::pair<int, int>> image; // put in that sensor first; none: no image
    };
    const Shown shown[] = {
        {"the masks' own sensor", 1, std::pair{10000, 1000}},
        {"a sensor with the new document's image", 0, std::pair{300, 200}},
        {"a sensor with a smaller image", 2, std::pair{400, 100}},
        {"a sensor with a larger image", 2, std::pair{4000, 4000}},
        {"a sensor without an image", 3, std::nullopt},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.what);
        CVarnoluxDoc doc;
        doc.Certified = 1;
        Replace(doc.SensorBitmaps[1], NewBitmap(10000, 1000));
        Replace(doc.ToolMask[0], NewBitmap(7500, 750, 0));
        Replace(doc.ScannerMask[0], NewBitmap(7500, 750, 0));
        Replace(doc.ZoneBitmap[0], NewBitmap(7500, 750, 0));
        FillRect(doc.ToolMask[0], 0, 700, 99, 749, 255);
        FillRect(doc.ScannerMask[0], 0, 600, 7499, 749, 127);
        FillRect(doc.ZoneBitmap[0], 0, 0, 3749, 749, 4);
        doc.MaskExists[0] = 1;
        Replace(doc.SensorBitmaps[s.sensor], s.image ? NewBitmap(s.image->first, s.image->second) : nullptr);
        doc.CurrentSensor = s.sensor;
        for (const Expected& e : expected)
            AddDefect(doc, e.x, e.y);

        ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
        EXPECT_EQ(doc.MaskScale, 0.75);
        for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
            const DefectProcessRecord& r = Record(doc, i);
            EXPECT_EQ(r.pixelX, expected[i].pixelX) << i;
            EXPECT_EQ(r.pixelY, expected[i].pixelY) << i;
            EXPECT_EQ(r.defectClass, expected[i].defectClass) << i;
            EXPECT_EQ(r.zone, expected[i].zone) << i;
        }
        EXPECT_EQ(doc.CurrentSensor, s.sensor);
    }
}

TEST_F(DefectStepsTest, MaskScaleKeepsMaskBitmapsWithinEightMillionPixels) {
    struct Case {
        int width, height;
        bool pixels;
        double scale;
    };
    const Case cases[] = {
        {2048, 4096, true, 0.75}, {4000, 4000, true, 0.5625}, {3000, 3000, true, 0.75},
        {2000, 4000, true, 1.0},  {300, 200, true, 1.0},      {5000, 5000, false, 1.0},
    };
    for (const Case& c : cases) {
        CVarnoluxDoc doc;
        auto* bitmap = new CDib(c.width, c.height, 8);
        if (c.pixels)
            bitmap->CreateSection();
        Replace(doc.SensorBitmaps[0], bitmap);
        doc.ComputeMaskScale();
        EXPECT_EQ(doc.MaskScale, c.scale) << c.width << " x " << c.height;
    }
    CVarnoluxDoc doc;
    doc.CurrentSensor = 2;
    Replace(doc.SensorBitmaps[2], nullptr);
    doc.ComputeMaskScale();
    EXPECT_EQ(doc.MaskScale, 1.0);
}

TEST_F(DefectStepsTest, Step1RefusesWithoutCertificationAndASecondTime) {
    CVarnoluxDoc doc;
    doc.ZoneBitmap[0]->Fill(0);
    AddDefect(doc, 10, 10);
    EXPECT_EQ(doc.ProcessDefectsStep1(), 0);
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text, "Can not process.  The calibration is not certified.");
    EXPECT_EQ(ui->Messages()[0].type, static_cast<UINT>(MB_USERICON));
    EXPECT_EQ(doc.CurrentDefects.step1Done, 0);
    EXPECT_EQ(doc.CurrentDefects.records, nullptr);
    EXPECT_EQ(doc.CurrentDefects.points, nullptr);

    doc.Certified = 1;
    ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
    const DefectProcessRecord* records = doc.CurrentDefects.records;
    doc.CurrentDefects.records[0].zone = 77;
    EXPECT_EQ(doc.ProcessDefectsStep1(), 0);
    ASSERT_EQ(ui->Messages().size(), 2u);
    EXPECT_EQ(ui->Messages()[1].text, "Defect process step 1 was already completed.");
    EXPECT_EQ(ui->Messages()[1].type, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(doc.CurrentDefects.records, records);
    EXPECT_EQ(doc.CurrentDefects.records[0].zone, 77);

    // New defects clear the flags; step 1 then replaces the arrays.
    doc.OffsetDefects(1, 1);
    ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
    EXPECT_EQ(doc.CurrentDefects.records[0].zone, 0);

    // An empty list is processed too.
    CVarnoluxDoc empty;
    empty.Certified = 1;
    EXPECT_EQ(empty.ProcessDefectsStep1(), 1);
    EXPECT_EQ(empty.CurrentDefects.step1Done, 1);
    EXPECT_EQ(ui->Messages().size(), 2u);
}

TEST_F(DefectStepsTest, RandomValuesAreProductsOfTwoFifteenBitDraws) {
    std::srand(1234);
    const double real = RandomReal(10.0);
    std::srand(1234);
    EXPECT_EQ(RandomInt(10), static_cast<int>(real));

    constexpr int kDraws = 40000;
    double sum = 0.0;
    double largest = 0.0;
    for (int i = 0; i < kDraws; ++i) {
        const double v = RandomReal(8.0);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 8.0);
        sum += v;
        largest = std::max(largest, v);
        const int n = RandomInt(100);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 100);
    }
    // The mean of a product of two uniform draws is a quarter of the range.
    EXPECT_NEAR(sum / kDraws, 2.0, 0.05);
    EXPECT_GT(largest, 7.0);
}

// --- step 2 ---

constexpr double kBoxX = 100.0, kBoxY = 60.0, kBoxZ = 40.0;

// The box from (0, -60, 0) to (100, 0, 40), the side the sensor looks at facing -y.
struct Box {
    IwVector3d min{0.0, -kBoxY, 0.0};
    IwVector3d max{kBoxX, 0.0, kBoxZ};
};

std::string BoxRaw(const Box& box) {
    const double min[3] = {box.min.x, box.min.y, box.min.z}, max[3] = {box.max.x, box.max.y, box.max.z};
    return BoxMeshRaw(min, max);
}

// Where the line through P along D first meets the box coming from P's side (P lies outside), with
// the outward normal of that face.
std::optional<std::pair<IwVector3d, IwVector3d>> BoxEntry(const Box& box, const IwVector3d& P,
                                                          const IwVector3d& D) {
    double tNear = -std::numeric_limits<double>::infinity(), tFar = std::numeric_limits<double>::infinity();
    int nearAxis = -1, farAxis = -1;
    for (int a = 0; a < 3; ++a) {
        if (D[a] == 0.0) {
            if (P[a] < box.min[a] || P[a] > box.max[a])
                return std::nullopt;
            continue;
        }
        double t0 = (box.min[a] - P[a]) / D[a], t1 = (box.max[a] - P[a]) / D[a];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > tNear)
            tNear = t0, nearAxis = a;
        if (t1 < tFar)
            tFar = t1, farAxis = a;
    }
    if (tNear > tFar)
        return std::nullopt;
    const bool entry = std::abs(tNear) <= std::abs(tFar);
    const double t = entry ? tNear : tFar;
    const int axis = entry ? nearAxis : farAxis;
    const IwVector3d point = P + D * t;
    IwVector3d normal(0, 0, 0);
    normal[axis] = point[axis] > (box.min[axis] + box.max[axis]) / 2 ? 1.0 : -1.0;
    return std::make_pair(point, normal);
}

class DefectPlacementTest : public DefectStepsTest {
protected:
    void SetUp() override {
        DefectStepsTest::SetUp();
        iwgfx_SetOpenGLOutput(0);
    }
    // The box as an OpenCASCADE IGES file with its RAW mesh beside it, read into the current style.
    void LoadBox(CVarnoluxDoc& doc) {
        const std::string iges = (home / "box.igs").string();
        IGESControl_Controller::Init();
        IGESControl_Writer writer("MM", 1);
        writer.AddShape(BRepPrimAPI_MakeBox(gp_Pnt(0.0, -kBoxY, 0.0), kBoxX, kBoxY, kBoxZ).Shape());
        writer.ComputeModel();
        ASSERT_TRUE(writer.Write(iges.c_str()));
        std::ofstream(home / "box.raw", std::ios::binary) << BoxRaw(Box{});
        ui->ChooseFileNext(CString(iges.c_str()));
        doc.OnReadIgsDataFile();
        ASSERT_EQ(doc.CadBreps[0].GetSize(), 1);
        ASSERT_NE(doc.OctreeRoots[0], nullptr);
    }
    // The line of sight of a bitmap pixel (row from the bottom), as the calibration gives it.
    static std::pair<IwVector3d, IwVector3d> Ray(CVarnoluxDoc& doc, int px, int py) {
        const float h = static_cast<float>(document::CurrentSensorImageSize(doc).cy);
        const float nearImage[3] = {float(px), h - py, -1000.0f}, farImage[3] = {float(px), h - py, -1001.0f};
        float a[3], b[3];
        doc.BitmapToCad(nearImage, a);
        doc.BitmapToCad(farImage, b);
        return {IwVector3d(a[0], a[1], a[2]), IwVector3d(b[0] - a[0], b[1] - a[1], b[2] - a[2])};
    }
};

TEST_F(DefectPlacementTest, Step2PlacesScannerAndToolDefectsOnTheBody) {
    CVarnoluxDoc doc;
    LoadBox(doc);
    Prepare(doc); // H = 200
    doc.ResetCalibration();
    // CAD (x, y, z) -> image column x + 10, row from the top 50 - z, depth y: the box covers columns
    // 10..110 and rows 10..50, and its face y = -60 faces the sensor.
    doc.xOffset = 10;
    doc.yOffset = 50;
    Replace(doc.ToolMask[0], NewBitmap(300, 200, 0));
    Replace(doc.ScannerMask[0], NewBitmap(300, 200, 0));
    FillRect(doc.ToolMask[0], 0, 0, 79, 199, 255);
    FillRect(doc.ScannerMask[0], 80, 0, 149, 199, 127);

    struct Case {
        float column, row; // image position, row from the top
        int defectClass;
        std::optional<IwVector3d> point;
    };
    const Case cases[] = {
        {30, 30, 3, IwVector3d(20, -60, 20)},
        {60, 45, 3, IwVector3d(50, -60, 5)},
        {100, 15, 2, IwVector3d(90, -60, 35)},
        {130, 30, 2, std::nullopt}, // beside the body
        {40, 100, 3, std::nullopt}, // below the body
        {200, 30, 1, std::nullopt}, // outside the masks
    };
    for (const Case& c : cases)
        AddDefect(doc, c.column, c.row);
    ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
    // A stale value in a missed defect's point must not survive step 2.
    doc.CurrentDefects.points[3] = IwVector3d(-7, -7, -7);
    doc.CurrentDefects.normals[3] = IwVector3d(-7, -7, -7);
    // Class 1 is not placed: what it holds stays.
    doc.CurrentDefects.points[5] = IwVector3d(-5, -5, -5);

    ASSERT_EQ(doc.ProcessDefectsStep2(), 1);
    EXPECT_TRUE(ui->Messages().empty());
    EXPECT_EQ(doc.CurrentDefects.step2Done, 1);
    EXPECT_EQ(doc.CadLoaded, 1);
    const Box box;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        const DefectProcessRecord& r = Record(doc, i);
        const std::string what = "defect " + std::to_string(i);
        ASSERT_EQ(r.defectClass, c.defectClass) << what;
        const IwVector3d& point = doc.CurrentDefects.points[i];
        const IwVector3d& normal = doc.CurrentDefects.normals[i];
        if (c.defectClass == 1) {
            EXPECT_EQ(point, IwVector3d(-5, -5, -5)) << what;
            ExpectNotPlaced(r.edgePoint, r.edgeNormal, what);
            continue;
        }
        if (c.point) {
            ExpectNear(point, *c.point, 1e-3, what);
            ExpectNear(normal, IwVector3d(0, -1, 0), 1e-9, what + " outward normal");
        } else {
            ExpectNotPlaced(point, normal, what);
        }
        // The closest tool-area edge, placed the same way when its ray meets the body.
        ASSERT_EQ(r.edgeFound, 1) << what;
        const auto [start, direction] = Ray(doc, r.edgePixelX, r.edgePixelY);
        const auto truth = BoxEntry(box, start, direction);
        if (truth) {
            ExpectNear(r.edgePoint, truth->first, 1e-3, what + " edge");
            ExpectNear(r.edgeNormal, truth->second, 1e-9, what + " edge normal");
        } else {
            ExpectNotPlaced(r.edgePoint, r.edgeNormal, what + " edge");
        }
    }
    // The tool-area defect's edge lies on the body at the tool area's right border.
    EXPECT_NEAR(Record(doc, 0).edgePoint.x, 70.0, 2.0);
    // The one below the body has its edge below the body as well.
    ExpectNotPlaced(Record(doc, 4).edgePoint, Record(doc, 4).edgeNormal, "edge below the body");

    // A second step 2 changes nothing.
    doc.CurrentDefects.points[0] = IwVector3d(1, 2, 3);
    EXPECT_EQ(doc.ProcessDefectsStep2(), 0);
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text, "Defect process step 2 was already completed.");
    EXPECT_EQ(ui->Messages()[0].type, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(doc.CurrentDefects.points[0], IwVector3d(1, 2, 3));
}

TEST_F(DefectPlacementTest, TurnedCalibrationPlacesPixelsOnEveryFaceItSees) {
    CVarnoluxDoc doc;
    LoadBox(doc);
    doc.ResetCalibration();
    const float imageVertical[3] = {0.0f, 1.0f, 0.0f};
    doc.RotateCalibration(0.5f, imageVertical);
    const Box box;
    // A grid over the box's picture and around it.
    const int height = document::CurrentSensorImageSize(doc).cy;
    float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
    for (int corner = 0; corner < 8; ++corner) {
        const float cad[3] = {float(corner & 1 ? box.max.x : box.min.x),
                              float(corner & 2 ? box.max.y : box.min.y),
                              float(corner & 4 ? box.max.z : box.min.z)};
        float image[3];
        doc.CadToBitmap(cad, image);
        for (int a = 0; a < 2; ++a) {
            low[a] = std::min(low[a], image[a]);
            high[a] = std::max(high[a], image[a]);
        }
    }
    int hits = 0, sideHits = 0, misses = 0;
    for (int step = 0; step <= 30; ++step) {
        for (int rowStep = 0; rowStep <= 20; ++rowStep) {
            const int column = static_cast<int>(low[0] - 10 + (high[0] - low[0] + 20) * step / 30);
            const int row = static_cast<int>(low[1] - 10 + (high[1] - low[1] + 20) * rowStep / 20);
            const int pixelRow = height - row;
            const auto [start, direction] = Ray(doc, column, pixelRow);
            const auto truth = BoxEntry(box, start, direction);
            IwVector3d point(-7, -7, -7), normal(-7, -7, -7);
            const int r = doc.BitmapPixelToSurfacePoint(column, pixelRow, point, normal);
            const std::string what = std::to_string(column) + "," + std::to_string(pixelRow);
            ASSERT_EQ(r, truth ? 1 : 0) << what;
            if (!truth) {
                EXPECT_EQ(point, IwVector3d(-7, -7, -7)) << what;
                ++misses;
                continue;
            }
            ++hits;
            sideHits += std::abs(truth->second.x) == 1.0;
            ExpectNear(point, truth->first, 1e-3, what);
            ExpectNear(normal, truth->second, 1e-9, what + " outward normal");
        }
    }
    EXPECT_GT(hits, 200);
    EXPECT_GT(sideHits, 20);
    EXPECT_GT(misses, 50);

    // A calibration without scale gives no line of sight.
    doc.scale = 0.0;
    IwVector3d point(-7, -7, -7), normal(-7, -7, -7);
    EXPECT_EQ(doc.BitmapPixelToSurfacePoint(100, 150, point, normal), 0);
    EXPECT_EQ(point, IwVector3d(-7, -7, -7));
}

TEST_F(DefectPlacementTest, NormalsTurnAlongTheRayThenTowardThePointsSide) {
    CVarnoluxDoc doc;
    Prepare(doc, 300, 1000);
    doc.ResetCalibration();
    // Two slanted triangles with the normal (0, 0.6, 0.8) by their vertex order, one crossing the
    // ray of pixel (10, 979) at y = -850, one crossing that of pixel (200, 979) at y = 850.
    const std::string mesh = "Object slants\n"
                             "-20 -874 -3 80 -874 -3 -20 -794 -63\n"
                             "170 826 -3 270 826 -3 170 906 -63\n";
    std::ofstream(home / "slants.raw", std::ios::binary) << mesh;
    doc.ReadRawFile((home / "slants.raw").c_str());
    ASSERT_NE(doc.OctreeRoots[0], nullptr);

    IwVector3d point, normal;
    ASSERT_EQ(doc.BitmapPixelToSurfacePoint(10, 979, point, normal), 1);
    ExpectNear(doc.LastRayStart, IwVector3d(10, -1000, -21), 1e-3, "ray start");
    ExpectNear(point, IwVector3d(10, -850, -21), 1e-3, "hit at -850");
    ExpectNear(normal, IwVector3d(0, -0.6, -0.8), 1e-6, "turned along the ray and kept");

    ASSERT_EQ(doc.BitmapPixelToSurfacePoint(200, 979, point, normal), 1);
    ExpectNear(point, IwVector3d(200, 850, -21), 1e-3, "hit at 850");
    ExpectNear(normal, IwVector3d(0, 0.6, 0.8), 1e-6, "turned twice");

    // A view's client point: pan (20, 10), zoom 2 gives the same pixel (10, 979).
    doc.BitmapPanX = 20;
    doc.BitmapPanY = 10;
    doc.BitmapZoom = 2.0;
    IwVector3d viewPoint, viewNormal;
    ASSERT_EQ(doc.PixelToSurfacePoint(41, 53, viewPoint, viewNormal, FALSE), 1);
    ExpectNear(viewPoint, IwVector3d(10, -850, -21), 1e-3, "view point");

    // Nothing in front of pixel (100, 979): nothing written.
    IwVector3d untouched(-7, -7, -7), untouchedNormal(-7, -7, -7);
    EXPECT_EQ(doc.BitmapPixelToSurfacePoint(100, 979, untouched, untouchedNormal), 0);
    EXPECT_EQ(untouched, IwVector3d(-7, -7, -7));
    EXPECT_EQ(untouchedNormal, IwVector3d(-7, -7, -7));
}

TEST(DefectNormalOrientation, FirstAlongTheRayThenTheSignOfThePointsY) {
    struct Case {
        double pointY;
        IwVector3d normal, direction, expected;
    };
    const Case cases[] = {
        {-850, {0, 0.6, 0.8}, {0, -1, 0}, {0, -0.6, -0.8}}, {850, {0, 0.6, 0.8}, {0, -1, 0}, {0, 0.6, 0.8}},
        {0, {0, 0.6, 0.8}, {0, -1, 0}, {0, -0.6, -0.8}},    {850, {0, -0.6, 0.8}, {0, -1, 0}, {0, 0.6, -0.8}},
        {-850, {1, 0, 0}, {0, -1, 0}, {1, 0, 0}},           {-850, {-1, 0, 0}, {0.5, -1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        IwVector3d normal = c.normal;
        document::OrientSurfaceNormal(IwVector3d(3, c.pointY, 4), c.direction, normal);
        EXPECT_EQ(normal, c.expected) << c.pointY << " " << c.normal.y;
    }
}

TEST_F(DefectStepsTest, ViewPointsToBitmapPixels) {
    CVarnoluxDoc doc;
    Prepare(doc, 300, 500);
    struct Case {
        int panX, panY;
        double zoom;
        int viewX, viewY, pixelX, pixelY;
    };
    const Case cases[] = {
        {20, 10, 2.0, 121, 61, 50, 475},
        {0, 0, 2.0, -1, 3, 0, 499},       // both quotients truncate toward zero
        {20, 10, 0.0, 121, 61, 101, 449}, // a zoom at or below zero counts as none
        {20, 10, -2.0, 121, 61, 101, 449},
    };
    for (const Case& c : cases) {
        doc.BitmapPanX = c.panX;
        doc.BitmapPanY = c.panY;
        doc.BitmapZoom = c.zoom;
        const int view[2] = {c.viewX, c.viewY};
        int pixel[2] = {-1, -1};
        doc.ViewToBitmapPixel(view, pixel);
        EXPECT_EQ(pixel[0], c.pixelX) << c.zoom;
        EXPECT_EQ(pixel[1], c.pixelY) << c.zoom;
    }
}

TEST_F(DefectStepsTest, Step2WithoutAMeshOrBeforeStep1) {
    CVarnoluxDoc doc;
    Prepare(doc);
    CountingView cad(DocumentViewKind::Cad);
    doc.AddView(&cad);
    doc.ToolMask[0]->Fill(255); // no edge anywhere
    AddDefect(doc, 50, 50);
    AddDefect(doc, 150, 150);

    // Step 1 has not processed these defects.
    doc.CadLoaded = 0;
    EXPECT_EQ(doc.ProcessDefectsStep2(), 0);
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text, "Defect process step 1 has not been completed.");
    EXPECT_EQ(doc.CurrentDefects.step2Done, 0);
    EXPECT_EQ(doc.CadLoaded, 0);
    EXPECT_EQ(cad.invalidated, 0);

    ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
    ASSERT_EQ(doc.ProcessDefectsStep2(), 1);
    EXPECT_EQ(doc.CadLoaded, 1);
    EXPECT_EQ(cad.invalidated, 1);
    for (int i = 0; i < 2; ++i) {
        const DefectProcessRecord& r = Record(doc, i);
        EXPECT_EQ(r.defectClass, 3);
        EXPECT_EQ(r.edgeFound, 0);
        ExpectNotPlaced(doc.CurrentDefects.points[i], doc.CurrentDefects.normals[i], "no mesh");
        ExpectNotPlaced(r.edgePoint, r.edgeNormal, "no edge");
    }
    EXPECT_EQ(NoSurfacePoint().x, kNoSurfaceCoordinate);
    EXPECT_EQ(kNoSurfaceCoordinate, 99999.0);
    doc.RemoveView(&cad);
}

// --- the defect list ---

TEST_F(DefectStepsTest, ClearDefectsRemovesDefectImagesAndRestoresTheirPixels) {
    CVarnoluxDoc doc;
    Prepare(doc);
    CDib* sensor0 = doc.SensorBitmaps[0];
    CDib* sensor2 = doc.SensorBitmaps[2];
    sensor0->Fill(200);
    sensor2->Fill(200);
    // A record over the 5 x 4 pixels strictly inside its rectangle, background of one value.
    auto record = [](int kind, int left, int top, std::uint8_t background) {
        auto* info = new CFeducialInfo(5, 4, left, top, left + 6, top + 5);
        info->roiType = kind;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                info->background->At(i, j) = background;
        return info;
    };
    CFeducialInfo* fiducial = record(0, 10, 10, 11);
    doc.FiducialLists[0].Add(record(1, 50, 50, 22));
    doc.FiducialLists[0].Add(fiducial);
    doc.FiducialLists[0].Add(record(1, 100, 20, 33));
    doc.FiducialLists[2].Add(record(1, 0, 0, 44));
    AddDefect(doc, 5, 5);
    AddDefect(doc, 6, 6);
    ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
    ASSERT_EQ(doc.ProcessDefectsStep2(), 1);
    const IwVector3d* points = doc.CurrentDefects.points;
    doc.CadOverlayStale = 0;

    doc.ClearDefects();
    EXPECT_EQ(doc.CurrentDefects.defects.GetSize(), 0);
    EXPECT_EQ(doc.CadOverlayStale, 1);
    ASSERT_EQ(doc.FiducialLists[0].GetSize(), 1);
    EXPECT_EQ(doc.FiducialLists[0][0], fiducial);
    EXPECT_EQ(doc.FiducialLists[2].GetSize(), 0);
    // The pixels under the defect images are back; those under the fiducial are not touched.
    EXPECT_EQ(sensor0->GetPixel(51, 51), 22);
    EXPECT_EQ(sensor0->GetPixel(55, 54), 22);
    EXPECT_EQ(sensor0->GetPixel(56, 51), 200);
    EXPECT_EQ(sensor0->GetPixel(101, 21), 33);
    EXPECT_EQ(sensor0->GetPixel(11, 11), 200);
    EXPECT_EQ(sensor2->GetPixel(1, 1), 44);
    // Flags and arrays stay for the next defect source to replace.
    EXPECT_EQ(doc.CurrentDefects.step1Done, 1);
    EXPECT_EQ(doc.CurrentDefects.step2Done, 1);
    EXPECT_EQ(doc.CurrentDefects.points, points);

    // An empty list leaves the overlay alone.
    doc.CadOverlayStale = 0;
    doc.ClearDefects();
    EXPECT_EQ(doc.CadOverlayStale, 0);
}

TEST_F(DefectStepsTest, LoadingADocumentFreesTheProcessedDefects) {
    CVarnoluxDoc saved;
    const fs::path path = home / "plain.psr";
    document::WriteDocumentFile(saved, path.c_str());

    CVarnoluxDoc doc;
    Prepare(doc);
    AddDefect(doc, 5, 5);
    ASSERT_EQ(doc.ProcessDefectsStep1(), 1);
    ASSERT_EQ(doc.ProcessDefectsStep2(), 1);
    document::ReadDocumentFile(doc, path.c_str());
    EXPECT_EQ(doc.CurrentDefects.defects.GetSize(), 0);
    EXPECT_EQ(doc.CurrentDefects.points, nullptr);
    EXPECT_EQ(doc.CurrentDefects.normals, nullptr);
    EXPECT_EQ(doc.CurrentDefects.records, nullptr);
    EXPECT_EQ(doc.CurrentDefects.step1Done, 0);
    EXPECT_EQ(doc.CurrentDefects.step2Done, 0);
}

} // namespace
} // namespace document_test
