// The VRML view draws the document's textured model copy with three.js; pixels are read back from the view.
#include "ui/vrml/VrmlView.h"
#include "ui/vrml/VrmlSchemeHandler.h"

#include "MesaDriverPin.h"
#include "document/VarnoluxDoc.h"
#include "support/DocumentSurroundings.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A 300 x 200 quad in the x-y plane, its texture pairs still zero.
constexpr char kModel[] = "#VRML V2.0 utf8\n"
                          "Shape {\n"
                          "  appearance Appearance {\n"
                          "    material Material { diffuseColor 1 1 1 }\n"
                          "    texture ImageTexture { url \"texture.png\" }\n"
                          "  }\n"
                          "  geometry IndexedFaceSet {\n"
                          "    coord Coordinate { point [\n"
                          "0 0 0,300 0 0,300 200 0,0 200 0\n"
                          "    ] }\n"
                          "    coordIndex [ 0 1 2 3 -1 ]\n"
                          "    texCoord TextureCoordinate { point [\n"
                          "0 0,0 0,0 0,0 0\n"
                          "    ] }\n"
                          "    texCoordIndex [ 0 1 2 3 -1 ]\n"
                          "  }\n"
                          "}\n";

bool Dark(QRgb c) {
    return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool Bright(QRgb c) {
    return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150;
}

} // namespace

class VrmlViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::ScopedDocumentSurroundings> surroundings;

    fs::path Home() const { return surroundings->tmp.Path(); }
    CString DocPath() const { return (Home() / "body.psr").string().c_str(); }

public:
    // The page's scheme is known to WebEngine only when registered before the application starts.
    static void initMain() { ui::vrml::RegisterVrmlScheme(); }

private slots:
    void init() { surroundings = std::make_unique<test_support::ScopedDocumentSurroundings>(); }
    void cleanup() { surroundings.reset(); }

    void drawsTheModelWithTheImageWhereTheCalibrationPutsIt() {
        std::ofstream(Home() / "body.wrl", std::ios::binary) << kModel;
        // The image's left half black, its right half white.
        QImage texture(300, 200, QImage::Format_RGB32);
        texture.fill(Qt::white);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 150; ++x)
                texture.setPixel(x, y, qRgb(0, 0, 0));
        QVERIFY(texture.save(QString::fromStdString((Home() / "texture.png").string())));

        CVarnoluxDoc doc;
        doc.ResetCalibration();
        const float xAxis[3] = {1.0f, 0.0f, 0.0f};
        doc.RotateCalibration(-1.5707964f, xAxis); // points map onto pixels (x, y)

        ui::vrml::VrmlView view(doc, DocPath());
        QVERIFY(view.ShowsModel());
        view.resize(300, 300);
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return view.title() == "ready" || view.title() == "failed"; }, 60000));
        QCOMPARE(view.title(), QStringLiteral("ready"));
        PinMesaDriver(); // loaded by the page's WebGL
        // The model lies in the middle: its left half dark, its right half bright, the background dark blue.
        QImage shot;
        const bool drawn = QTest::qWaitFor(
            [&] {
                shot = view.grab().toImage();
                return Dark(shot.pixel(110, 150)) && Bright(shot.pixel(190, 150));
            },
            20000);
        QVERIFY2(drawn, qPrintable(QStringLiteral("left %1 right %2")
                                       .arg(shot.pixel(110, 150), 0, 16)
                                       .arg(shot.pixel(190, 150), 0, 16)));
        const QRgb corner = shot.pixel(3, 3);
        QCOMPARE_LT(qRed(corner), 30);
        QCOMPARE_GT(qBlue(corner), 150);
        QVERIFY(fs::exists(Home() / "bodyFT.wrl"));
    }

    void modelThatCannotBeCopiedShowsNothingAndSaysWhy() {
        CVarnoluxDoc doc;
        ui::vrml::VrmlView view(doc, DocPath());
        QVERIFY(!view.ShowsModel());
        const std::vector<std::string> messages = test_support::MessageTexts(*surroundings->ui);
        QCOMPARE_EQ(messages.size(), 1u);
        QCOMPARE(QString::fromStdString(messages[0]),
                 QString::fromStdString("Error opening file: " + (Home() / "body.wrl").string()));
    }
};

QTEST_MAIN(VrmlViewTest)

#include "VrmlViewTest.moc"
