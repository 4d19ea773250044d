// CAD point to image pixel and back, turning and resetting the calibration, certification.
#include "DocumentFixture.h"

#include <cmath>

namespace document_test {
namespace {

void ExpectNear3(const float a[3], const float b[3], float tolerance, const char* what) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << what << " coordinate " << k;
}

TEST_F(DocumentTest, ResetWithoutBoundaryLinesMapsXAndMinusZ) {
    CVarnoluxDoc doc;
    const float cad[3] = {1, 2, 3};
    float image[3];
    doc.CadToBitmap(cad, image);
    const float expected[3] = {1, -3, 2};
    ExpectNear3(image, expected, 1e-5f, "reset pose");
    EXPECT_EQ(doc.xOffset, 0);
    EXPECT_EQ(doc.yOffset, 0);
    EXPECT_EQ(doc.scale, 1.0);
    EXPECT_EQ(doc.skew, 0.0);
}

TEST_F(DocumentTest, ResetFitsTheBoundaryLines) {
    CVarnoluxDoc doc;
    for (float v : {-12.7f, 0.0f, 3.0f, 40.0f, 1.0f, 55.9f, 7.0f, 7.0f, 7.0f})
        doc.BoundaryPoints[0].Add(v);
    doc.PointsPerLine[0].Add(3);
    IwExtent3d extent;
    EXPECT_TRUE(doc.GetBoundaryLinesExtent(extent));
    EXPECT_EQ(extent.GetMin(), IwVector3d(-12.7f, 0.0f, 3.0f));
    EXPECT_EQ(extent.GetMax(), IwVector3d(40.0f, 7.0f, 55.9f));
    doc.ResetCalibration();
    EXPECT_EQ(doc.xOffset, 12);
    EXPECT_EQ(doc.yOffset, 55);
    // The point of least x lands in column 0, the point of greatest z on the top row (up to truncation).
    const float leftmost[3] = {-12.7f, 0.0f, 3.0f};
    const float highest[3] = {40.0f, 1.0f, 55.9f};
    float image[3];
    doc.CadToBitmap(leftmost, image);
    EXPECT_NEAR(image[0], -0.7f, 1e-4f);
    doc.CadToBitmap(highest, image);
    EXPECT_NEAR(image[1], -0.9f, 1e-4f);
}

TEST_F(DocumentTest, BoundaryExtentOfSinglePointLinesIsSetButNotALine) {
    CVarnoluxDoc doc;
    IwExtent3d extent;
    EXPECT_FALSE(doc.GetBoundaryLinesExtent(extent));
    EXPECT_TRUE(extent.IsEmpty());
    for (float v : {1.0f, 2.0f, 3.0f, -4.0f, 5.0f, 6.0f})
        doc.BoundaryPoints[0].Add(v);
    doc.PointsPerLine[0].Add(1);
    doc.PointsPerLine[0].Add(1);
    EXPECT_FALSE(doc.GetBoundaryLinesExtent(extent));
    EXPECT_EQ(extent.GetMin(), IwVector3d(-4.0, 2.0, 3.0));
}

TEST_F(DocumentTest, SkewShiftsXByTheRowIncludingItsOffset) {
    CVarnoluxDoc doc;
    doc.skew = 0.001;
    doc.yOffset = 180;
    // Before the skew step the point sits at (10, 200): x = 10, y = -z + 180 = 200.
    const float cad[3] = {10, 0, -20};
    float image[3];
    doc.CadToBitmap(cad, image);
    EXPECT_FLOAT_EQ(image[1], 200.0f);
    EXPECT_FLOAT_EQ(image[0], 10.2f);
}

TEST_F(DocumentTest, CadToBitmapAndBackRoundTrips) {
    CVarnoluxDoc doc;
    const float axis1[3] = {0.3f, 1.0f, -0.2f};
    const float axis2[3] = {0.0f, 0.0f, 1.0f};
    doc.RotateCalibration(0.61f, axis1);
    doc.RotateCalibration(-1.2f, axis2);
    struct Setting {
        int xOffset, yOffset;
        double scale, skew;
    } settings[] = {{0, 0, 1.0, 0.0}, {-250, 731, 0.37, 0.001}, {12, -40, 4.5, -0.02}};
    const float points[][3] = {{0, 0, 0}, {1, 2, 3}, {-1500.5f, 320.25f, 870.0f}, {2500, -1200, 15}};
    for (const Setting& s : settings) {
        doc.xOffset = s.xOffset;
        doc.yOffset = s.yOffset;
        doc.scale = s.scale;
        doc.skew = s.skew;
        for (const auto& p : points) {
            float image[3];
            float back[3];
            doc.CadToBitmap(p, image);
            doc.BitmapToCad(image, back);
            const float tolerance = 1e-3f * (1.0f + std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
            ExpectNear3(back, p, tolerance, "round trip");
        }
    }
    // And from the image side: a pixel at a depth goes to CAD and comes back to the same pixel.
    const float pixel[3] = {123.0f, 45.0f, -1000.0f};
    float cad[3];
    float again[3];
    doc.BitmapToCad(pixel, cad);
    doc.CadToBitmap(cad, again);
    ExpectNear3(again, pixel, 1e-2f, "pixel round trip");
}

TEST_F(DocumentTest, TurningByZeroOrThereAndBackKeepsTheMatrices) {
    CVarnoluxDoc doc;
    float matrix[16];
    float second[16];
    std::copy(std::begin(doc.matrix), std::end(doc.matrix), matrix);
    std::copy(std::begin(doc.secondMatrix), std::end(doc.secondMatrix), second);
    const float axis[3] = {0.0f, 2.0f, 1.0f};

    doc.RotateCalibration(0.0f, axis);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(doc.matrix[i], matrix[i]) << i;
        EXPECT_FLOAT_EQ(doc.secondMatrix[i], second[i]) << i;
    }

    doc.RotateCalibration(0.4f, axis);
    bool changed = false;
    for (int i = 0; i < 16; ++i)
        changed = changed || std::fabs(doc.matrix[i] - matrix[i]) > 1e-3f;
    EXPECT_TRUE(changed);
    doc.RotateCalibration(-0.4f, axis);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(doc.matrix[i], matrix[i], 1e-5f) << i;
        EXPECT_NEAR(doc.secondMatrix[i], second[i], 1e-5f) << i;
    }
    // forward and inverse follow the matrix.
    float forward[16];
    doc.forward.GetFloats(forward);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(forward[i], doc.matrix[i]) << i;
}

TEST_F(DocumentTest, TurningAboutAnImageAxisTurnsTheImage) {
    CVarnoluxDoc doc;
    // A quarter turn about the image's depth axis: image x becomes image y.
    const float depthAxis[3] = {0.0f, 0.0f, 1.0f};
    const float cad[3] = {10.0f, 0.0f, 0.0f};
    float before[3];
    float after[3];
    doc.CadToBitmap(cad, before);
    doc.RotateCalibration(1.5707964f, depthAxis);
    doc.CadToBitmap(cad, after);
    EXPECT_NEAR(before[0], 10.0f, 1e-5f);
    EXPECT_NEAR(after[0], 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(after[1]), 10.0f, 1e-4f);
    EXPECT_NEAR(after[2], before[2], 1e-4f);
}

TEST_F(DocumentTest, SecondMatrixTurnsButNeverMapsAPoint) {
    CVarnoluxDoc doc;
    const float cad[3] = {4, 5, 6};
    float before[3];
    doc.CadToBitmap(cad, before);
    float identity[16];
    SMLTransform().GetFloats(identity);
    std::copy(identity, identity + 16, doc.secondMatrix);
    float after[3];
    doc.CadToBitmap(cad, after);
    ExpectNear3(after, before, 0.0f, "second matrix ignored");
    const float axis[3] = {1, 0, 0};
    doc.RotateCalibration(0.3f, axis);
    EXPECT_NE(doc.secondMatrix[5], 1.0f);
    doc.ResetCalibration();
    // Reset turns it by the same quarter turn as the first matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(doc.secondMatrix[i], doc.matrix[i]) << i;
}

TEST_F(DocumentTest, UncertifyWithoutConnectionClearsAndMarksModified) {
    CVarnoluxDoc doc;
    doc.SetCertified();
    EXPECT_EQ(doc.IsCertified(), 1);
    EXPECT_TRUE(doc.IsModified());
    doc.SetModifiedFlag(FALSE);
    const int logged = NextLogLineNumber;
    doc.Uncertify();
    EXPECT_EQ(doc.IsCertified(), 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(NextLogLineNumber, logged); // no connection: nothing logged
}

} // namespace
} // namespace document_test
