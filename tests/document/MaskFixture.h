// A document with a plain sensor image, a calibration that maps CAD (x, y) to image (x, y), and
// helpers to draw boundary lines and read the masks by image row (counted from the top).
#pragma once

#include "DocumentFixture.h"
#include "support/MaskDocument.h"

#include "imaging/Dib.h"

#include <memory>
#include <utility>
#include <vector>

namespace document_test {

class MaskTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CVarnoluxDoc>();
        test_support::UseIdentityCalibration(*doc);
        UseSensorImage(600, 400);
    }
    void TearDown() override {
        doc.reset();
        DocumentTest::TearDown();
    }

    void UseSensorImage(int width, int height) { test_support::UseSensorImage(*doc, width, height); }

    // A boundary line of the current style through the image points (x, y from the top).
    void AddLine(const std::vector<std::pair<double, double>>& points) {
        test_support::AddLine(*doc, points);
    }
    void AddRectangle(double left, double top, double right, double bottom) {
        test_support::AddRectangle(*doc, left, top, right, bottom);
    }

    static int At(const CDib* dib, int x, int yFromTop) { return test_support::MaskPixel(dib, x, yFromTop); }
    int Tool(int x, int y) const { return At(doc->ToolMask[doc->CurrentStyle], x, y); }
    int Scanner(int x, int y) const { return At(doc->ScannerMask[doc->CurrentStyle], x, y); }
    int Zone(int x, int y) const { return At(doc->ZoneBitmap[doc->CurrentStyle], x, y); }
    // The shift-click on the mask pixel (x, y from the top).
    bool Seed(int x, int y) { return test_support::Seed(*doc, x, y); }

    std::unique_ptr<CVarnoluxDoc> doc;
};

} // namespace document_test
