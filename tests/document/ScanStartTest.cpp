// The scan-start step against plc-sim on 127.0.0.1 through the PLC bridge created by class id.
#include "DocumentFixture.h"
#include "RegisterComponent.h"

#include "document/ComponentObjects.h"
#include "document/PaintColors.h"

#include "com/message_pump.h"
#include "plcsim/simulator.h"

#include "support/BuildPaths.h"
#include <regex>

namespace document_test {
namespace {

class ScanStartTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        setenv("VARNOLUX_COM_REGISTRY", (home / "classes.ini").c_str(), 1);
        plc.Start();
        setenv("VARNOLUX_PLC_PORT", std::to_string(plc.Port()).c_str(), 1);
        setenv("VARNOLUX_PLC_TIMEOUT_MS", "2000", 1);
        // 257 keeps its low eight bits: 127.0.0.1.
        for (auto [entry, octet] :
             {std::pair{"PLC_IP_1", 127}, {"PLC_IP_2", 0}, {"PLC_IP_3", 0}, {"PLC_IP_4", 257}})
            profile->WriteProfileInt(afx::kProfileSection, entry, octet);
        doc = std::make_unique<CVarnoluxDoc>();
        doc->Certified = 1;
    }
    void TearDown() override {
        doc.reset();
        document::ReleaseComponentObjects();
        com::SetMessagePump(nullptr);
        plc.Stop();
        unsetenv("VARNOLUX_COM_REGISTRY");
        DocumentTest::TearDown();
    }
    std::vector<std::string> ScanStart() {
        const size_t mark = LogLines(*doc).size();
        doc->OnScanStart();
        const auto lines = LogLines(*doc);
        return {lines.begin() + static_cast<long>(mark), lines.end()};
    }

    static std::string Replaced(int cid) {
        return "***** Error: Vehicle CID " + std::to_string(cid) +
               " was served by the PLC but neither stored nor spooled. *****";
    }

    plcsim::Simulator plc;
    std::unique_ptr<CVarnoluxDoc> doc;
};

TEST_F(ScanStartTest, VehicleDataAreReadAndValidated) {
    ASSERT_EQ(Regsvr(test_support::TargetFile("Tavril")), 0);
    struct Case {
        plcsim::Vehicle vehicle;
        int valid;
        int colorNumber;
        std::vector<std::string> lines; // after the two opening lines
    };
    const std::string invalid = "*****  Error: PLC data validation failed ******";
    const Case cases[] = {
        {{4711, 2, "SM"}, 1, 3, {"CID: 4711    Style: WAGON    Color: SM    SILVER METALLIC"}},
        {{4712, 3, "WA"}, 0, 1, {invalid, "CID: 4712    Style: UNKNOWN    Color: WA    WHITE"}},
        {{0, 1, "BK"}, 0, 2, {invalid, "CID: 0    Style: SEDAN    Color: BK    BLACK"}},
        {{4713, 1, "sm"}, 1, -1, {"CID: 4713    Style: SEDAN    Color: sm    UNKNOWN"}},
    };
    int replaced = 0; // a vehicle whose scan started and never completed is named when replaced
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle.cid);
        plc.LoadVehicle(c.vehicle);
        std::vector<std::string> expected{"Scan Start Has Been Detected", "Communicating with PLC"};
        if (replaced != 0)
            expected.insert(expected.begin() + 1, Replaced(replaced));
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(ScanStart(), expected);
        replaced = c.valid != 0 ? c.vehicle.cid : 0;
        EXPECT_EQ(doc->CurrentVehicle.valid, c.valid);
        EXPECT_EQ(doc->CurrentVehicle.cid, c.vehicle.cid);
        EXPECT_EQ(doc->CurrentVehicle.bodyStyle, c.vehicle.bodyStyle);
        EXPECT_EQ(doc->CurrentVehicle.colorNumber, c.colorNumber);
    }
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(ScanStartTest, NotCertifiedReadsNothing) {
    ASSERT_EQ(Regsvr(test_support::TargetFile("Tavril")), 0);
    doc->Certified = 0;
    doc->CurrentVehicle.valid = 1;
    EXPECT_TRUE(ScanStart().empty());
    EXPECT_EQ(doc->CurrentVehicle.valid, 1);
    EXPECT_TRUE(plc.Log().empty());
}

TEST_F(ScanStartTest, FailuresAreLoggedAndInvalidate) {
    // No component: the creation failure is shown and the error line carries no text.
    doc->CurrentVehicle.valid = 1;
    EXPECT_EQ(ScanStart(), (std::vector<std::string>{"Scan Start Has Been Detected", "Communicating with PLC",
                                                     "******  PLC Error:    ******"}));
    EXPECT_EQ(doc->CurrentVehicle.valid, 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error loading component library: libTavril.so"});

    // The PLC drops the connection: the component's error text; the name is emptied, the number kept.
    ASSERT_EQ(Regsvr(test_support::TargetFile("Tavril")), 0);
    plc.LoadVehicle({4711, 2, "SM"});
    ScanStart();
    ASSERT_EQ(doc->CurrentVehicle.valid, 1);
    plc.ScriptFaults({{plcsim::FaultKind::CloseConnection}});
    EXPECT_EQ(ScanStart(), (std::vector<std::string>{
                               "Scan Start Has Been Detected", Replaced(4711), "Communicating with PLC",
                               "******  PLC Error:  Could not communicate with PLC  ******"}));
    EXPECT_EQ(doc->CurrentVehicle.valid, 0);
    EXPECT_EQ(doc->CurrentVehicle.colorName, "");
    EXPECT_EQ(doc->CurrentVehicle.colorNumber, 3);
}

TEST(PaintColors, CodesAndNumbers) {
    int number = 0;
    CString name;
    ColorCodeToName("WA", &number, &name);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(name, "WHITE");
    for (const char* code : {"", "W", "WA ", "wa", "ZZ"}) {
        ColorCodeToName(code, &number, &name);
        EXPECT_EQ(number, -1) << code;
        EXPECT_EQ(name, "UNKNOWN") << code;
    }
    for (int n = 1; n <= 11; ++n) {
        ColorNumberToName(n, &name);
        EXPECT_NE(name, "UNKNOWN");
        EXPECT_LE(name.GetLength(), 15);
    }
    for (int n : {0, 12, -1}) {
        ColorNumberToName(n, &name);
        EXPECT_EQ(name, "UNKNOWN");
    }
}

} // namespace
} // namespace document_test
