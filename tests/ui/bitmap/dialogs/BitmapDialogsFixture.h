// A bitmap view's dialogs under test: a document fetching from an embedded qvt-sim, and a stand-in for
// the view that opens them (its widget, shown sensor, maximum zoom, sensitivity and repaint flag).
#pragma once

#include "ui/bitmap/dialogs/BitmapViewHost.h"

#include "document/VarnoluxDoc.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/CountingView.h"
#include "support/DocumentSurroundings.h"
#include "support/LogLines.h"
#include "support/LoopbackQvt.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bitmap_dialogs_test {

using test_support::CountingView;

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

// What every test of the dialogs starts from and leaves behind: its test class calls SetUp() from
// init() and TearDown() from cleanup(), so that each test function gets a fresh document, operator
// record, simulator and host.
class BitmapDialogsTest {
protected:
    void SetUp() {
        surroundings = std::make_unique<test_support::ScopedDocumentSurroundings>();
        profile = surroundings->profile;
        ui = surroundings->ui;
        host = std::make_unique<TestHost>();
        sim = std::make_unique<qvtsim::Simulator>();
        QvtLinkGetConfig(&savedConfig);
        UsePort(sim->Port());
        doc = std::make_unique<CVarnoluxDoc>();
        bitmapView = CountingView(DocumentViewKind::Bitmap);
        maskView = CountingView(DocumentViewKind::Mask);
        cadView = CountingView(DocumentViewKind::Cad);
        for (CountingView* view : {&bitmapView, &maskView, &cadView})
            doc->AddView(view);
    }
    void TearDown() {
        // Nothing a test leaves open outlives its document.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (host == nullptr || w != &host->widget)
                windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        QVTClose();
        if (doc != nullptr)
            for (CountingView* view : {&bitmapView, &maskView, &cadView})
                doc->RemoveView(view);
        doc.reset();
        QvtLinkSetConfig(&savedConfig);
        host.reset();
        sim.reset();
        ui.reset();
        profile.reset();
        surroundings.reset();
    }

    void UsePort(uint16_t port) { QVERIFY(test_support::UseLoopbackQvt(*profile, port)); }
    void ConnectFirst() {
        QCOMPARE(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
        QVERIFY(sim->WaitForClient(std::chrono::seconds(5)));
    }
    // The fetch closed the connection it opened: the library and the simulator both see it gone.
    void ExpectClosed() {
        QVERIFY(!QVTIsConnected());
        QVERIFY(sim->WaitForDisconnect(std::chrono::seconds(5)));
    }

    // The texts of the message boxes shown so far.
    QStringList MessageTexts() const { return Texts(test_support::MessageTexts(*ui)); }
    // The log lines written since LogMark() gave mark.
    QStringList LinesSince(std::size_t mark) const {
        const std::vector<std::string> lines = test_support::LogLines(*doc);
        return Texts({lines.begin() + static_cast<long>(mark), lines.end()});
    }
    std::size_t LogMark() const { return test_support::LogLines(*doc).size(); }

    static QStringList Texts(const std::vector<std::string>& texts) {
        QStringList out;
        for (const std::string& text : texts)
            out << QString::fromStdString(text);
        return out;
    }

    std::unique_ptr<test_support::ScopedDocumentSurroundings> surroundings;
    std::shared_ptr<afx::MemoryProfileSettings> profile;
    std::shared_ptr<afx::RecordingUiServices> ui;
    QvtLinkConfig savedConfig{};
    std::unique_ptr<qvtsim::Simulator> sim;
    std::unique_ptr<CVarnoluxDoc> doc;
    CountingView bitmapView{DocumentViewKind::Bitmap};
    CountingView maskView{DocumentViewKind::Mask};
    CountingView cadView{DocumentViewKind::Cad};
    std::unique_ptr<TestHost> host;
};

// Names the case of a loop in the test's output when a check of that case fails (a failed check
// leaves the test function, and so this case's scope, at once).
class CaseNote {
public:
    explicit CaseNote(QString text) : text_(std::move(text)) {}
    ~CaseNote() {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "in the case" << text_;
    }
    CaseNote(const CaseNote&) = delete;
    CaseNote& operator=(const CaseNote&) = delete;

private:
    QString text_;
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
