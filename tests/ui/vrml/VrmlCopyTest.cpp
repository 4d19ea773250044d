// The textured copy written beside a document's VRML model.
#include "ui/vrml/VrmlCopy.h"

#include "DocumentFixture.h"

#include <gtest/gtest.h>

#include <fstream>

using document_test::DocumentTest;
using document_test::ReadText;
namespace fs = std::filesystem;

namespace {

class VrmlCopyTest : public DocumentTest {
protected:
    void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    CString DocPath() const { return (home / "body.psr").string().c_str(); }
};

TEST_F(VrmlCopyTest, CopyBesideTheModelMapsPairsThroughTheCalibration) {
    CVarnoluxDoc doc;
    doc.ResetCalibration(); // x to column, -z to row
    const int w = doc.SensorBitmaps[0]->Width();
    const int h = doc.SensorBitmaps[0]->Height();
    Write(home / "body.wrl", "coord Coordinate { point [\n30 0 -20\n]\n"
                             "texCoord TextureCoordinate { point [\n0 0\n]\n");
    const std::optional<std::string> copy = ui::vrml::WriteTexturedVrmlCopy(doc, DocPath());
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, (home / "bodyFT.wrl").string());
    float image[3];
    const float point[3] = {30, 0, -20};
    doc.CadToBitmap(point, image);
    char pair[64];
    std::snprintf(pair, sizeof pair, "%f %f", image[0] / w, -image[1] / h);
    EXPECT_EQ(ReadText(*copy), "coord Coordinate { point [\r\n30 0 -20\r\n]\r\n"
                               "texCoord TextureCoordinate { point [\r\n" +
                                   std::string(pair) + "\r\n]\r\n");
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(VrmlCopyTest, MissingModelIsReportedAndNothingIsWritten) {
    CVarnoluxDoc doc;
    EXPECT_FALSE(ui::vrml::WriteTexturedVrmlCopy(doc, DocPath()));
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "Error opening file: " + (home / "body.wrl").string());
    EXPECT_FALSE(fs::exists(home / "bodyFT.wrl"));
}

TEST_F(VrmlCopyTest, NoSensorImageRefusesTheCopy) {
    CVarnoluxDoc doc;
    delete doc.SensorBitmaps[0];
    doc.SensorBitmaps[0] = new imaging::CDib;
    Write(home / "body.wrl", "texCoord TextureCoordinate { point [\n0 0\n]\n");
    EXPECT_FALSE(ui::vrml::WriteTexturedVrmlCopy(doc, DocPath()));
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "No sensor image to lay onto the VRML model.");
    EXPECT_FALSE(fs::exists(home / "bodyFT.wrl"));
}

TEST_F(VrmlCopyTest, CopyThatCannotBeWrittenIsReported) {
    CVarnoluxDoc doc;
    Write(home / "body.wrl", "x\n");
    fs::create_directory(home / "bodyFT.wrl");
    EXPECT_FALSE(ui::vrml::WriteTexturedVrmlCopy(doc, DocPath()));
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "Error opening file: " + (home / "bodyFT.wrl").string());
}

} // namespace
