// The VRML view draws the document's textured model copy with three.js; pixels are read back from the view.
#include "ui/vrml/VrmlView.h"
#include "ui/vrml/VrmlSchemeHandler.h"

#include "DocumentFixture.h"
#include "MesaDriverPin.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

using document_test::DocumentTest;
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

class VrmlViewTest : public DocumentTest {
protected:
    CString DocPath() const { return (home / "body.psr").string().c_str(); }
};

bool Dark(QRgb c) {
    return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool Bright(QRgb c) {
    return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150;
}

TEST_F(VrmlViewTest, DrawsTheModelWithTheImageWhereTheCalibrationPutsIt) {
    std::ofstream(home / "body.wrl", std::ios::binary) << kModel;
    // The image's left half black, its right half white.
    QImage texture(300, 200, QImage::Format_RGB32);
    texture.fill(Qt::white);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 150; ++x)
            texture.setPixel(x, y, qRgb(0, 0, 0));
    ASSERT_TRUE(texture.save(QString::fromStdString((home / "texture.png").string())));

    CVarnoluxDoc doc;
    doc.ResetCalibration();
    const float xAxis[3] = {1.0f, 0.0f, 0.0f};
    doc.RotateCalibration(-1.5707964f, xAxis); // points map onto pixels (x, y)

    ui::vrml::VrmlView view(doc, DocPath());
    ASSERT_TRUE(view.ShowsModel());
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.title() == "ready" || view.title() == "failed"; }, 60000));
    ASSERT_EQ(view.title(), "ready");
    PinMesaDriver(); // loaded by the page's WebGL
    // The model lies in the middle: its left half dark, its right half bright, the background dark blue.
    QImage shot;
    const bool drawn = QTest::qWaitFor(
        [&] {
            shot = view.grab().toImage();
            return Dark(shot.pixel(110, 150)) && Bright(shot.pixel(190, 150));
        },
        20000);
    EXPECT_TRUE(drawn) << "left " << std::hex << shot.pixel(110, 150) << " right " << shot.pixel(190, 150);
    const QRgb corner = shot.pixel(3, 3);
    EXPECT_LT(qRed(corner), 30);
    EXPECT_GT(qBlue(corner), 150);
    EXPECT_TRUE(fs::exists(home / "bodyFT.wrl"));
}

TEST_F(VrmlViewTest, ModelThatCannotBeCopiedShowsNothingAndSaysWhy) {
    CVarnoluxDoc doc;
    ui::vrml::VrmlView view(doc, DocPath());
    EXPECT_FALSE(view.ShowsModel());
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "Error opening file: " + (home / "body.wrl").string());
}

} // namespace

int main(int argc, char** argv) {
    ui::vrml::RegisterVrmlScheme();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
