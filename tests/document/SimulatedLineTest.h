// A document test whose inspection system is an embedded qvt-sim on 127.0.0.1 (an ephemeral port, 5 s
// time-outs), with a document and a counting bitmap view on it.
#pragma once

#include "DocumentFixture.h"

#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackQvt.h"

#include <memory>
#include <utility>

namespace document_test {

class SimulatedLineTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ASSERT_TRUE(test_support::UseLoopbackQvt(*profile, sim.Port(), 5000));
        doc = std::make_unique<CVarnoluxDoc>();
        doc->AddView(&bitmapView);
    }
    void TearDown() override {
        QVTClose();
        doc->RemoveView(&bitmapView);
        doc.reset();
        DocumentTest::TearDown();
    }

    qvtsim::Simulator sim;
    std::unique_ptr<CVarnoluxDoc> doc;
    CountingView bitmapView{DocumentViewKind::Bitmap};
};

} // namespace document_test
