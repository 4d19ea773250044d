// A bitmap view's dialogs under test: a document fetching from an embedded qvt-sim, and a stand-in for
// the view that opens them (its widget, shown sensor, maximum zoom, sensitivity and repaint flag).
#pragma once

#include "FetchFixture.h"

#include "ui/bitmap/dialogs/BitmapViewHost.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace bitmap_dialogs_test {

using namespace document_test;

class TestHost : public ui::bitmap::dialogs::BitmapViewHost {
public:
    QWidget* HostWidget() override { return &widget; }
    int ShownSensor() const override { return sensor; }
    void SetMaximumZoom(double zoom) override { maximumZoom = zoom; }
    document::AdjustmentSensitivity& Sensitivity() override { return sensitivity; }
    void RequestFiducialRepaint(const imaging::CFeducialInfo* fiducial) override {
        pending = true;
        repainted = fiducial;
        ++repaintRequests;
    }
    bool FiducialRepaintPending() const override { return pending; }
    void ClearFiducialRepaint() override { pending = false; }
    void FiducialToolClosed() override { ++toolsClosed; }

    QWidget widget;
    int sensor = 0;
    std::optional<double> maximumZoom;
    document::AdjustmentSensitivity sensitivity;
    bool pending = false;
    const imaging::CFeducialInfo* repainted = nullptr;
    int repaintRequests = 0;
    int toolsClosed = 0;
};

class BitmapDialogsTest : public FetchTest {
protected:
    void TearDown() override {
        // Nothing a test leaves open outlives its document.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &host.widget)
                windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        FetchTest::TearDown();
    }
    std::vector<std::string> MessagesSince(size_t mark) const {
        auto all = MessageTexts();
        return {all.begin() + static_cast<long>(std::min(mark, all.size())), all.end()};
    }

    TestHost host;
};

// Clicks a check box or radio button on its indicator (a wide box takes no click at its centre).
inline void ClickBox(QWidget* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Replaces an edit's text as the operator would: select all and type.
inline void Retype(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

} // namespace bitmap_dialogs_test
