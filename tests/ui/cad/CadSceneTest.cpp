// The CAD scene drawn into an off-screen framebuffer (compatibility profile, Mesa under xvfb-run); what it
// draws is read back as pixels.
#include "ui/cad/CadScene.h"
#include "AlmostEqual.h"
#include "GlTestContext.h"
#include "ui/cad/CadPrinting.h"

#include "document/DocumentTypes.h"
#include "document/VarnoluxDoc.h"
#include "geometry/OctTree.h"
#include "imaging/Dib.h"
#include "qvtlink/QvtLink.h"
#include "support/DocumentSurroundings.h"

#include <QApplication>
#include <QPrinter>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <regex>

using namespace ui::cad;

namespace {

constexpr int kSize = 200;

// Window pixel of a scene coordinate along x or y, with no rotation, pan or centre offset: the view's half
// width is (kSize + 2) / zoom scene units.
int Px(double units, double zoom) {
    return static_cast<int>(std::lround(kSize / 2.0 + units * zoom / 2.0 * kSize / (kSize + 2.0)));
}

using Colour = std::array<int, 3>;

bool Near(const Colour& c, int r, int g, int b, int tolerance = 2) {
    return std::abs(c[0] - r) <= tolerance && std::abs(c[1] - g) <= tolerance &&
           std::abs(c[2] - b) <= tolerance;
}

// A pixel as a failure message shows it.
QByteArray Shown(const Colour& c) {
    return QStringLiteral("pixel (%1, %2, %3)").arg(c[0]).arg(c[1]).arg(c[2]).toUtf8();
}

QColor AsColor(const Colour& c) {
    return QColor(c[0], c[1], c[2]);
}

} // namespace

class CadSceneTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::ScopedDocumentSurroundings> surroundings;
    std::unique_ptr<GlTestContext> gl;
    std::unique_ptr<CVarnoluxDoc> doc;

    std::filesystem::path Home() const { return surroundings->tmp.Path(); }

    // Whether some pixel within radius of (x, y) satisfies test.
    bool AnyNear(int x, int y, int radius, const std::function<bool(const Colour&)>& test) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (test(gl->Pixel(x + dx, y + dy)))
                    return true;
        return false;
    }

    void SetSensorGrey(int grey) {
        delete doc->SensorBitmaps[0];
        auto* bitmap = new imaging::CDib(300, 200, 8);
        bitmap->CreateSection();
        bitmap->Fill(static_cast<uint8_t>(grey));
        doc->SensorBitmaps[0] = bitmap;
        doc->TextureStale[0] = 1;
    }

    // Two triangles covering [-half, half]^2 at z = 0, with the octree over them.
    void SetSquareMesh(float half) {
        const float mesh[18] = {-half, -half, 0, half, -half, 0, half,  half, 0,
                                -half, -half, 0, half, half,  0, -half, half, 0};
        doc->CadMeshes[0].SetSize(18);
        std::copy(mesh, mesh + 18, doc->CadMeshes[0].GetData());
        OctTree::Delete(doc->OctreeRoots[0]);
        doc->OctreeRoots[0] = OctTree::Build(mesh, 18);
        doc->MeshFromRaw = 1;
    }

    void AddDefect(int defectClass, IwVector3d point, IwVector3d normal) {
        DefectBlock& block = doc->CurrentDefects;
        const int n = block.defects.GetSize() + 1;
        block.defects.Add(std::calloc(1, sizeof(QvtDefectRecord)));
        block.points = static_cast<IwVector3d*>(std::realloc(block.points, n * sizeof(IwVector3d)));
        block.normals = static_cast<IwVector3d*>(std::realloc(block.normals, n * sizeof(IwVector3d)));
        block.records =
            static_cast<DefectProcessRecord*>(std::realloc(block.records, n * sizeof(DefectProcessRecord)));
        block.points[n - 1] = point;
        block.normals[n - 1] = normal;
        DefectProcessRecord* record = new (&block.records[n - 1]) DefectProcessRecord;
        record->defectClass = defectClass;
        record->edgePoint = IwVector3d(99999.0, 99999.0, 99999.0);
        record->zone = 4;
        block.step1Done = 1;
        block.step2Done = 1;
    }

private slots:
    void init() {
        surroundings = std::make_unique<test_support::ScopedDocumentSurroundings>();
        gl = std::make_unique<GlTestContext>(kSize, kSize);
        QVERIFY2(gl->Ready(), "no compatibility-profile OpenGL context with a framebuffer object");
        doc = std::make_unique<CVarnoluxDoc>();
        doc->CadViewZoom = 2.0f; // one pixel per scene unit, roughly
    }
    void cleanup() {
        if (gl && gl->Ready())
            gl->MakeCurrent(); // the document lets go of its lists and textures in this context
        doc.reset();
        surroundings.reset();
        gl.reset();
    }

    void emptyDocumentShowsDarkBlueAndTheAxesInFullColour() {
        SetSensorGrey(100); // the texture is made, but the axes are not drawn with it
        CadScene scene(*doc);
        scene.Paint(kSize, kSize);
        QVERIFY2(Near(gl->Pixel(5, 5), 0, 0, 178, 1), Shown(gl->Pixel(5, 5)).constData());
        QVERIFY(AnyNear(Px(25, 2), Px(0, 2), 1, [](const Colour& c) { return Near(c, 255, 0, 0); }));
        QVERIFY(AnyNear(Px(0, 2), Px(25, 2), 1, [](const Colour& c) { return Near(c, 0, 255, 0); }));
    }

    void meshShowsTheSensorImagesGreyAndFollowsANewImage() {
        SetSquareMesh(60.0f);
        for (int grey : {200, 60}) {
            SetSensorGrey(grey);
            CadScene scene(*doc);
            scene.Paint(kSize, kSize);
            const Colour c = gl->Pixel(Px(-30, 2), Px(-30, 2));
            QCOMPARE(c[0], c[1]);
            QCOMPARE(c[1], c[2]);
            // Ambient 0.65 + 0.05 and at most 0.05 each of diffuse and specular light, times the texture.
            QCOMPARE_GE(c[0], 0.69 * grey);
            QCOMPARE_LE(c[0], 0.81 * grey);
            QVERIFY2(Near(gl->Pixel(Px(80, 2), Px(80, 2)), 0, 0, 178, 1),
                     Shown(gl->Pixel(Px(80, 2), Px(80, 2))).constData());
            QCOMPARE_NE(doc->CadTextureNames[0], document::kNoTexture);
            QCOMPARE(doc->TextureBitmap->Width(), 1024);
            QCOMPARE(doc->TextureStale[0], 0);
        }
    }

    // Two squares facing the sensor one behind the other, 100 units apart: the sensor sees the near one,
    // which takes the image (stripes); the far one is hidden behind it and is drawn lit without the
    // image, also when the view is turned round to look at it.
    void aFaceTheSensorDoesNotSeeShowsNoImage() {
        const float near[18] = {0, 0, 0, 120, 0, 0, 120, 0, -120, 0, 0, 0, 120, 0, -120, 0, 0, -120};
        doc->CadMeshes[0].SetSize(36);
        float* mesh = doc->CadMeshes[0].GetData();
        std::copy(near, near + 18, mesh);
        std::copy(near, near + 18, mesh + 18);
        for (int i = 18; i < 36; i += 3)
            mesh[i + 1] = 100.0f;
        doc->OctreeRoots[0] = OctTree::Build(mesh, 36);
        doc->MeshFromRaw = 1;
        delete doc->SensorBitmaps[0];
        auto* stripes = new imaging::CDib(300, 200, 8);
        stripes->CreateSection();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                stripes->Bits()[static_cast<size_t>(y) * stripes->RowStride() + x] = x / 10 % 2 ? 220 : 60;
        doc->SensorBitmaps[0] = stripes;
        doc->TextureStale[0] = 1;
        doc->CadViewCentre = IwVector3d(60.0, 50.0, -60.0);
        // Which square the sensor sees: the one nearer to it in the image's depth.
        float image[2][3];
        doc->CadToBitmap(mesh, image[0]);
        doc->CadToBitmap(mesh + 18, image[1]);
        const bool nearSeen = std::abs(image[0][2] + 1000.0f) < std::abs(image[1][2] + 1000.0f);

        // Side on, looking along +y (the square at y = 0 in front), then from the other side.
        for (const double turn : {0.0, 180.0}) {
            doc->CadViewRotation[0] = -90.0;
            doc->CadViewRotation[1] = turn;
            CadScene scene(*doc);
            scene.Paint(kSize, kSize);
            int low = 255;
            int high = 0;
            for (int y = kSize / 2 - 30; y < kSize / 2 + 30; ++y)
                for (int x = kSize / 2 - 30; x < kSize / 2 + 30; ++x) {
                    low = std::min(low, gl->Pixel(x, y)[0]);
                    high = std::max(high, gl->Pixel(x, y)[0]);
                }
            const bool frontSeen = (turn == 0.0) == nearSeen;
            const QByteArray shown =
                QStringLiteral("turned %1: red %2 to %3").arg(turn).arg(low).arg(high).toUtf8();
            // The stripes, or the square lit in one colour.
            if (frontSeen)
                QVERIFY2(high - low > 80, shown.constData());
            else
                QVERIFY2(high - low <= 2 && low > 150, shown.constData());
        }
    }

    void defectConesShowTheirClassColourAndLeaveTheRecordsAlone() {
        doc->CadSphereRadius = 1500.0; // cones 100 long with a base of radius 10
        AddDefect(2, {-50, 0, 0}, {0, 0, 1});
        AddDefect(3, {50, 0, 0}, {0, 0, 2});
        AddDefect(1, {0, 50, 0}, {0, 0, 1});
        CadScene scene(*doc);
        scene.Paint(kSize, kSize);

        const Colour band = gl->Pixel(Px(-50, 2), Px(0, 2));
        QCOMPARE_GT(band[0], 200);
        QCOMPARE_GT(band[0], band[1]);
        QCOMPARE_GT(band[1], band[2]);
        const Colour tool = gl->Pixel(Px(50, 2), Px(0, 2));
        QCOMPARE_GT(tool[1], 200);
        QCOMPARE_GT(tool[1], tool[2]);
        QCOMPARE_GT(tool[2], tool[0]);
        const Colour noCone = gl->Pixel(Px(0, 2), Px(50, 2));
        QVERIFY2(Near(noCone, 0, 0, 178, 1), ("class 1 has no cone: " + Shown(noCone)).constData());
        // Only twice as long a cone reaches 15 units from the axis.
        QVERIFY2(Near(gl->Pixel(Px(-35, 2), Px(0, 2)), 0, 0, 178, 1),
                 Shown(gl->Pixel(Px(-35, 2), Px(0, 2))).constData());
        scene.highlightedDefect = 0;
        scene.Paint(kSize, kSize);
        QCOMPARE_GT(gl->Pixel(Px(-35, 2), Px(0, 2))[0], 200);

        for (int i = 0; i < 2; ++i) {
            const DefectProcessRecord& r = doc->CurrentDefects.records[i];
            QCOMPARE_EQ(r.edgePoint.x, 99999.0);
            QCOMPARE_EQ(r.edgePoint.z, 99999.0);
            QCOMPARE(r.zone, 4);
        }
    }

    void boxesAndWireTrianglesComeAndGoWithTheirSwitches() {
        SetSquareMesh(60.0f);
        CadScene scene(*doc);
        const auto cyan = [&] { return gl->CountColour(0, 255, 255); };
        const auto magenta = [&] { return gl->CountColour(255, 128, 255); };
        scene.Paint(kSize, kSize);
        QCOMPARE(cyan(), 0);
        QCOMPARE(magenta(), 0);

        scene.showBoxes = true;
        scene.ReleaseDisplayList();
        scene.Paint(kSize, kSize);
        QCOMPARE_GT(cyan(), 50);
        scene.showTriangles = true;
        scene.ReleaseDisplayList();
        scene.Paint(kSize, kSize);
        QCOMPARE_GT(magenta(), 50);

        scene.showBoxes = false;
        scene.showTriangles = false;
        scene.ReleaseDisplayList();
        scene.Paint(kSize, kSize);
        QCOMPARE(cyan(), 0);
        QCOMPARE(magenta(), 0);
    }

    void everyPointOfAPcMeshGetsItsCross() {
        const float points[9] = {-1, 0, 0, 0, 1, 0, 1, 0, 0};
        doc->CadMeshes[0].SetSize(9);
        std::copy(points, points + 9, doc->CadMeshes[0].GetData());
        doc->MeshFromRaw = 0;
        doc->CadViewZoom = 100.0f; // a cross's arms reach 5 pixels
        CadScene scene(*doc);
        scene.Paint(kSize, kSize);
        const auto crossAt = [&](double x, double y) {
            return AnyNear(Px(x, 100), Px(y, 100), 2, [](const Colour& c) { return Near(c, 255, 128, 255); });
        };
        QVERIFY(crossAt(-1, 0));
        QVERIFY(crossAt(0, 1));
        QVERIFY2(crossAt(1, 0), "the last point is marked too");
    }

    void newGeometryRefitsTheViewOntoTheBoundaryLines() {
        CadScene scene(*doc);
        scene.Paint(kSize, kSize);
        double square[15] = {1000, 1000, 0, 1100, 1000, 0, 1100, 1100, 0, 1000, 1100, 0, 1000, 1000, 0};
        doc->AddBoundaryPolyline(square, 5);
        doc->CadRevision += 100;
        scene.Paint(kSize, kSize);

        QCOMPARE_EQ(scene.State().centre[0], 1050.0);
        QCOMPARE_EQ(scene.State().centre[1], 1050.0);
        QCOMPARE_ALMOST(scene.State().zoom, (kSize + 2) / 100.0f);
        // The fit is stored with the document.
        QCOMPARE_ALMOST(doc->CadViewZoom, scene.State().zoom);
        // The square spans half the view: its left edge at a quarter of the width.
        const auto yellow = [](const Colour& c) { return Near(c, 255, 255, 0); };
        QVERIFY(AnyNear(kSize / 4, kSize / 2, 1, yellow));
        QVERIFY(AnyNear(kSize / 2, 3 * kSize / 4, 1, yellow));
        QVERIFY(!AnyNear(kSize / 2, kSize / 2, 5, yellow));

        // A change below 100 drops the list but keeps the user's zoom.
        scene.State().zoom = 1.0f;
        ++doc->CadRevision;
        scene.Paint(kSize, kSize);
        QCOMPARE_EQ(scene.State().zoom, 1.0f);
    }

    void twoScenesInSharingContextsDrawTheSameLists() {
        SetSquareMesh(60.0f);
        SetSensorGrey(150);
        CadScene first(*doc);
        first.Paint(kSize, kSize);
        const int list = doc->CadDisplayLists[0];
        const int texture = doc->CadTextureNames[0];
        const Colour seen = gl->Pixel(Px(-30, 2), Px(-30, 2));

        GlTestContext other(kSize, kSize, gl.get());
        QVERIFY(other.Ready());
        CadScene second(*doc);
        second.Paint(kSize, kSize);
        QCOMPARE(doc->CadDisplayLists[0], list);
        QCOMPARE(doc->CadTextureNames[0], texture);
        QCOMPARE(AsColor(other.Pixel(Px(-30, 2), Px(-30, 2))), AsColor(seen));

        second.ReleaseGLResources(false);
        QCOMPARE(doc->CadDisplayLists[0], document::kNoDisplayList);
        QCOMPARE(doc->CadTextureNames[0], document::kNoTexture);
        gl->MakeCurrent();
        first.Paint(kSize, kSize);
        QCOMPARE_NE(doc->CadDisplayLists[0], document::kNoDisplayList);
        QCOMPARE(AsColor(gl->Pixel(Px(-30, 2), Px(-30, 2))), AsColor(seen));
    }

    void printImageIsRenderedOnLightGreyAtThePagesSizeAndLeavesTheViewAsItWas() {
        SetSquareMesh(60.0f);
        SetSensorGrey(200);
        CadScene scene(*doc);
        scene.Paint(kSize, kSize);
        const QImage image = RenderPrintImage(scene, 400, 300, 4800, 6600);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), 1200);
        QCOMPARE(image.height(), 900);
        QCOMPARE(QColor::fromRgba(image.pixel(2, 2)), QColor::fromRgba(qRgb(217, 217, 217)));
        const QRgb middle = image.pixel(600, 450);
        QCOMPARE(qRed(middle), qGreen(middle));
        // The textured mesh.
        QCOMPARE_GT(qRed(middle), 100);
        QCOMPARE_LT(qRed(middle), 200);

        // The screen's framebuffer, background and viewport are back.
        scene.Paint(kSize, kSize);
        QVERIFY2(Near(gl->Pixel(5, 5), 0, 0, 178, 1), Shown(gl->Pixel(5, 5)).constData());
        QCOMPARE(gl->Pixel(Px(-30, 2), Px(-30, 2))[0], gl->Pixel(Px(30, 2), Px(30, 2))[0]);
    }

    // A printed view shows the screen's framing, stretched: the body takes the same share of the image.
    void printKeepsTheViewsFramingStretchedToTheImage() {
        SetSquareMesh(60.0f);
        SetSensorGrey(200);
        CadScene scene(*doc);
        scene.Paint(kSize, kSize);
        int onScreen = 0;
        for (int x = 0; x < kSize; ++x)
            if (gl->Pixel(x, kSize / 2)[0] > 50) // not the dark blue background
                ++onScreen;
        QCOMPARE_GT(onScreen, 10);
        const QImage image = RenderPrintImage(scene, kSize, kSize, 3 * kSize, 3 * kSize);
        QCOMPARE(image.width(), 3 * kSize);
        int printed = 0;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, image.height() / 2) != qRgb(217, 217, 217))
                ++printed;
        QVERIFY2(std::abs(printed - 3 * onScreen) <= 4,
                 qPrintable(QStringLiteral("%1 printed, %2 on screen").arg(printed).arg(onScreen)));
    }

    void printToPdfGivesOnePageHoldingTheImage() {
        SetSquareMesh(60.0f);
        CadScene scene(*doc);
        scene.Paint(kSize, kSize);
        const std::string pdf = (Home() / "view.pdf").string();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        QString error;
        QVERIFY2(PrintScene(scene, 400, 300, printer, error), qPrintable(error));
        const std::string bytes = test_support::ReadText(pdf);
        const std::regex page(R"(/Type\s*/Page[^s])");
        QCOMPARE_EQ(
            std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()), 1);
        QVERIFY(std::regex_search(bytes, std::regex(R"(/Subtype\s*/Image)")));
    }

    void printThatFailsSaysSo() {
        CadScene scene(*doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString((Home() / "missing" / "view.pdf").string()));
        QString error;
        QVERIFY(!PrintScene(scene, 400, 300, printer, error));
        QCOMPARE(error, QStringLiteral("The printer could not be started."));

        QOpenGLContext::currentContext()->doneCurrent();
        printer.setOutputFileName(QString::fromStdString((Home() / "view.pdf").string()));
        QVERIFY(!PrintScene(scene, 400, 300, printer, error));
        QCOMPARE(error, QStringLiteral("The CAD view could not be drawn for printing."));
        QVERIFY(!std::filesystem::exists(Home() / "view.pdf"));
        gl->MakeCurrent();
    }
};

QTEST_MAIN(CadSceneTest)

#include "CadSceneTest.moc"
