// A document connected to an embedded qvt-sim on an ephemeral port of 127.0.0.1, for the fetches
// from the inspection system.
#pragma once

#include "DocumentFixture.h"

#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackPort.h"
#include "support/LoopbackQvt.h"

#include <regex>

namespace document_test {

using test_support::UnusedLoopbackPort;

class FetchTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        QvtLinkGetConfig(&savedConfig);
        UsePort(sim.Port());
        doc = std::make_unique<CVarnoluxDoc>();
        doc->AddView(&bitmapView);
        doc->AddView(&maskView);
        doc->AddView(&cadView);
    }
    void TearDown() override {
        QVTClose();
        doc->RemoveView(&bitmapView);
        doc->RemoveView(&maskView);
        doc->RemoveView(&cadView);
        doc.reset();
        QvtLinkSetConfig(&savedConfig);
        DocumentTest::TearDown();
    }
    // A fresh document, operator record, simulator log and client settings for the next case.
    void Restart() {
        QVTClose();
        ASSERT_TRUE(sim.WaitForDisconnect(std::chrono::seconds(5)));
        doc->RemoveView(&bitmapView);
        doc->RemoveView(&maskView);
        doc->RemoveView(&cadView);
        doc = std::make_unique<CVarnoluxDoc>();
        bitmapView = CountingView(DocumentViewKind::Bitmap);
        maskView = CountingView(DocumentViewKind::Mask);
        cadView = CountingView(DocumentViewKind::Cad);
        doc->AddView(&bitmapView);
        doc->AddView(&maskView);
        doc->AddView(&cadView);
        ui->Clear();
        sim.ClearLog();
        QvtLinkSetConfig(&savedConfig);
        UsePort(sim.Port());
    }
    void UsePort(uint16_t port) { ASSERT_TRUE(test_support::UseLoopbackQvt(*profile, port)); }
    void ConnectFirst() {
        ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
        ASSERT_TRUE(sim.WaitForClient(std::chrono::seconds(5)));
    }
    // The fetch closed the connection it opened: the library and the simulator both see it gone.
    void ExpectClosed() {
        EXPECT_FALSE(QVTIsConnected());
        EXPECT_TRUE(sim.WaitForDisconnect(std::chrono::seconds(5)));
    }
    std::vector<std::string> LinesSince(size_t mark) const {
        auto lines = LogLines(*doc);
        return {lines.begin() + static_cast<long>(mark), lines.end()};
    }
    size_t LogMark() const { return LogLines(*doc).size(); }

    QvtLinkConfig savedConfig{};
    qvtsim::Simulator sim;
    std::unique_ptr<CVarnoluxDoc> doc;
    CountingView bitmapView{DocumentViewKind::Bitmap};
    CountingView maskView{DocumentViewKind::Mask};
    CountingView cadView{DocumentViewKind::Cad};
};

} // namespace document_test
