// A certified document on a line of the test's own: qvt-sim and plc-sim on 127.0.0.1, the components made
// by class id from a registry in the test's folder, a box body around the whole image's rays and masks
// painted by column. The test plays the main frame: every message the inspection-system client posts is
// handed to the document, also from inside the document's own message pumps.
#pragma once

#include "DocumentFixture.h"

#include "BoxBody.h"
#include "plcsim/simulator.h"
#include "qvtsim/QvtSimulator.h"
#include "support/BuildPaths.h"
#include "support/LineShutdown.h"
#include "support/LoopbackQvt.h"
#include "support/RunProgram.h"
#include "support/ScanMessages.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace document_test {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
// The body: a box around the whole image's rays, CAD units.
constexpr double kBoxMin[3] = {-20.0, -300.0, -300.0};
constexpr double kBoxMax[3] = {320.0, 300.0, 300.0};

// Masks by column: tool area below 100, scanner band from 100 to 199, nothing from 200.
// Zones: 1 below 50, 2 from 50 to 149, 0 from 150.
inline int ExpectedClass(int column) {
    return column < 100 ? 3 : column < 200 ? 2 : 1;
}
inline int ExpectedZone(int column) {
    return column < 50 ? 1 : column < 150 ? 2 : 0;
}

inline void PaintByColumn(CDib* dib, const std::function<uint8_t(int)>& value) {
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(dib->GetDimensions().cx, kWidth);
    uint8_t* bits = dib->Bits();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bits[y * kWidth + x] = value(x);
}

class CertifiedLineTest : public DocumentTest {
protected:
    void TearDown() override {
        test_support::StopLine(*ui, doc, plc);
        unsetenv("VARNOLUX_COM_REGISTRY");
        DocumentTest::TearDown();
    }

    // Kortabase and Tavril registered in a class registry in the test's folder.
    void RegisterComponents() {
        setenv("VARNOLUX_COM_REGISTRY", (home / "classes.ini").c_str(), 1);
        ASSERT_EQ(test_support::RunProgram(
                      {test_support::TargetFile("regsvr"), test_support::TargetFile("Kortabase")}),
                  0);
        ASSERT_EQ(test_support::RunProgram(
                      {test_support::TargetFile("regsvr"), test_support::TargetFile("Tavril")}),
                  0);
    }

    // The simulators on ephemeral ports with the settings pointing at them, and the certified document
    // (not yet connected) whose posted messages go to it.
    void StartSimulatorsAndDocument() {
        plc.Start();
        setenv("VARNOLUX_PLC_PORT", std::to_string(plc.Port()).c_str(), 1);
        setenv("VARNOLUX_PLC_TIMEOUT_MS", "2000", 1);
        for (auto [entry, octet] :
             {std::pair{"PLC_IP_1", 127}, {"PLC_IP_2", 0}, {"PLC_IP_3", 0}, {"PLC_IP_4", 1}})
            profile->WriteProfileInt(afx::kProfileSection, entry, octet);
        ASSERT_TRUE(test_support::UseLoopbackQvt(*profile, qvt.Port()));
        qvt.SetImage(qvtsim::PatternImage(kWidth, kHeight, 1));

        doc = std::make_unique<CVarnoluxDoc>();
        doc->GetDefectImagesOn = 0;
        std::ofstream(home / "box.raw", std::ios::binary) << BoxMeshRaw(kBoxMin, kBoxMax);
        doc->ReadRawFile((home / "box.raw").c_str());
        ASSERT_NE(doc->OctreeRoots[0], nullptr);
        PaintByColumn(doc->ToolMask[0], [](int x) { return uint8_t(x < 100 ? 255 : 0); });
        PaintByColumn(doc->ScannerMask[0], [](int x) { return uint8_t(x >= 100 && x < 200 ? 127 : 0); });
        PaintByColumn(doc->ZoneBitmap[0], [](int x) { return uint8_t(ExpectedZone(x)); });
        doc->MaskExists[0] = 1;
        doc->Certified = 1;

        ui->OnPump([this] { Deliver(); });
        ui->OnSleep([this](unsigned) { Deliver(); });
    }

    // Hands every message posted since the last call to the document, in order.
    void Deliver() { messages.Deliver(*doc); }

    qvtsim::Simulator qvt;
    plcsim::Simulator plc;
    std::unique_ptr<CVarnoluxDoc> doc;
    test_support::ScanMessages messages{*ui};
};

} // namespace document_test
