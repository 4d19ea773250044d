#pragma once
// Shared by the sensor bitmap view's widget tests: a document with a received sensor image, a shown
// view on it, and what the view shows.

#include "ui/bitmap/view/BitmapView.h"

#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "qvtlink/QvtLink.h"

#include <QtTest>

#include <cstdlib>
#include <memory>

namespace bitmap_test {

inline constexpr QSize kViewSize(400, 300);

// A document whose current sensor shows a grey 300 x 200 image that has been received.
inline std::unique_ptr<CVarnoluxDoc> MakeDocument() {
    auto doc = std::make_unique<CVarnoluxDoc>();
    doc->SensorBitmaps[0]->Fill(40);
    doc->SensorImageLive[0] = 1;
    return doc;
}

inline std::unique_ptr<ui::bitmap::view::BitmapView> ShowView(CVarnoluxDoc& doc) {
    auto view = std::make_unique<ui::bitmap::view::BitmapView>(doc);
    view->resize(kViewSize);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

inline QColor PixelAt(ui::bitmap::view::BitmapView& view, QPoint p) {
    return view.grab().toImage().pixelColor(p);
}

inline void AddDefect(CVarnoluxDoc& doc, float x, float y) {
    auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
    *record = {x, y, 1.0f, 1.0f, 1.0f};
    doc.CurrentDefects.defects.Add(record);
}

} // namespace bitmap_test
