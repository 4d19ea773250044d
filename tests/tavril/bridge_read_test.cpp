// Reading the vehicle through the component against plc-sim: decoding, failures, the bounded wait and a
// call made again from the message pump while a read is under way.
#include "support/CommaDecimalLocale.h"
#include "tavril_fixture.h"

#include <chrono>

namespace {

using tavril_test::PlcFixture;

struct Read {
    int32_t result = -7;
    int32_t id = -7;
    int32_t type = -7;
    std::u16string color;
    std::string error;
};

Read ReadVehicle(_UseASABEPtr& bridge, const char* address = "127.0.0.1") {
    _bstr_t plc(address), color("old"), error("old");
    Read r;
    r.result = bridge->GetIdAndType(plc.InOut(), &r.id, &r.type, color.InOut(), error.InOut());
    r.color = color.u16();
    r.error = error.str();
    return r;
}

class BridgeRead : public PlcFixture {};

// The vehicle words decode the same in every locale.
class BridgeReadInLocale : public test_support::InLocale<BridgeRead> {};
VARNOLUX_IN_BOTH_LOCALES(BridgeReadInLocale);

TEST_P(BridgeReadInLocale, DecodesTheVehicleWords) {
    struct Case {
        const char* what;
        int16_t w1, w6, w11, w12, w13, w14;
        int32_t id;
        std::u16string color;
    };
    const Case cases[] = {
        {"eight ASCII digits", 2, 0x4142, 0x3030, 0x3031, 0x3233, 0x3435, 12345, u"AB"},
        {"NUL padding after the digits", 1, 0x5237, 0x3132, 0x3334, 0x3500, 0x0000, 12345, u"R7"},
        {"NUL padding before the digits", 1, 0x3100, 0x0000, 0x3132, 0x3334, 0x3536, 0,
         std::u16string(u"1\0", 2)},
        {"blanks inside the number are skipped", 2, 0x2020, 0x2020, 0x2031, 0x3220, 0x3334, 1234, u"  "},
        {"digits then letters", 1, 0x4142, 0x3030, 0x3038, 0x3941, 0x4243, 89, u"AB"},
        {"no digits at all", 1, 0x4142, 0x4142, 0x4344, 0x4546, 0x4748, 0, u"AB"},
        {"bit 15 set, high byte 0xFF: a NUL then the low byte", 2, int16_t(0xFF41), 0x3030, 0x3031, 0x3233,
         int16_t(0xFF35), 123, std::u16string(u"\0A", 2)},
        {"a fraction rounds half to even", 1, 0x4142, 0x3030, 0x3132, 0x2E35, 0x3030, 12, u"AB"},
        {"a fraction rounds half to even, upwards", 1, 0x4142, 0x3030, 0x3133, 0x2E35, 0x3030, 14, u"AB"},
        {"an exponent", 1, 0x4142, 0x3030, 0x3030, 0x3145, 0x3033, 1000, u"AB"},
        {"high byte above 127 in the low byte", 1, 0x41E9, 0x3030, 0x3030, 0x3030, 0x3039, 9, u"A\u00E9"},
    };
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim_.SetWord(103, 1, c.w1);
        sim_.SetWord(103, 6, c.w6);
        sim_.SetWord(103, 11, c.w11);
        sim_.SetWord(103, 12, c.w12);
        sim_.SetWord(103, 13, c.w13);
        sim_.SetWord(103, 14, c.w14);
        const Read r = ReadVehicle(bridge);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.error, "No Error");
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.type, c.w1);
        EXPECT_EQ(r.color, c.color);
    }
    const auto log = sim_.Log();
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_FALSE(log[0].write);
    EXPECT_EQ(log[0].address, (plc::DataAddress{103, 0, 0}));
    EXPECT_EQ(log[0].wordCount, 30);
}

TEST_F(BridgeRead, ScriptedVehiclesFollowEachOther) {
    sim_.ScriptVehicles({{4711, 2, "R7"}, {20240001, 1, "WH"}});
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    Read r = ReadVehicle(bridge);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.id, 4711);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.color, u"R7");
    r = ReadVehicle(bridge);
    EXPECT_EQ(r.id, 20240001);
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.color, u"WH");
    // The list starts again from the first vehicle once it has run out.
    for (const int32_t id : {4711, 20240001, 4711})
        EXPECT_EQ(ReadVehicle(bridge).id, id);
}

TEST_F(BridgeRead, WordsThatAreNoCharacterFailTheCall) {
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    sim_.LoadVehicle({12345, 2, "AB"});
    sim_.SetWord(103, 6, int16_t(0x8041));
    _bstr_t plc("127.0.0.1"), color("old"), error;
    int32_t id = 0, type = 0;
    try {
        bridge->GetIdAndType(plc.InOut(), &id, &type, color.InOut(), error.InOut());
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), HRESULT_FROM_RUNTIME_ERROR(5));
        EXPECT_EQ(e.Description(), "Invalid procedure call or argument");
    }
    // What was decoded before the bad word stays written.
    EXPECT_EQ(id, 12345);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(color.str(), "old");

    sim_.SetWord(103, 6, 0x4142);
    sim_.SetWord(103, 12, int16_t(0xFE30));
    id = type = 0;
    EXPECT_THROW(bridge->GetIdAndType(plc.InOut(), &id, &type, color.InOut(), error.InOut()), _com_error);
    EXPECT_EQ(id, 125555);
    EXPECT_EQ(type, 55);
}

TEST_F(BridgeRead, PlcThatDoesNotAnswerFailsWithinTheTimeLimit) {
    setenv("VARNOLUX_PLC_TIMEOUT_MS", "300", 1);
    sim_.ScriptFaults({{plcsim::FaultKind::NoAnswer}});
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    const auto start = std::chrono::steady_clock::now();
    const Read r = ReadVehicle(bridge);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error, "Could not communicate with PLC");
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.color, std::u16string(2, u'\0'));
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    ASSERT_EQ(sim_.Log().size(), 1u);
    EXPECT_EQ(sim_.Log()[0].outcome, "no answer");
}

TEST_F(BridgeRead, PlcErrorsAreCommunicationFailures) {
    const plcsim::Fault faults[] = {
        {plcsim::FaultKind::PcccStatus, 0x10, 0}, {plcsim::FaultKind::PcccStatus, 0xF0, 0x06},
        {plcsim::FaultKind::CipStatus, 0x08, 0},  {plcsim::FaultKind::CloseConnection},
        {plcsim::FaultKind::RefuseSession},
    };
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    for (const auto& fault : faults) {
        SCOPED_TRACE(int(fault.kind));
        sim_.ScriptFaults({fault});
        const Read r = ReadVehicle(bridge);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error, "Could not communicate with PLC");
    }
    // Nothing listening: the port of the stopped simulator.
    sim_.Stop();
    EXPECT_EQ(ReadVehicle(bridge).result, 0);
    // An address that is no address.
    EXPECT_EQ(ReadVehicle(bridge, "").result, 0);
}

TEST_F(BridgeRead, FailedReadDoesNotReportThePreviousVehicle) {
    sim_.LoadVehicle({4711, 2, "R7"});
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    ASSERT_EQ(ReadVehicle(bridge).id, 4711);
    sim_.ScriptFaults({{plcsim::FaultKind::PcccStatus, 0x10, 0}});
    const Read failed = ReadVehicle(bridge);
    EXPECT_EQ(failed.result, 0);
    EXPECT_EQ(failed.id, 0);
    EXPECT_EQ(failed.type, 0);
    EXPECT_EQ(failed.color, std::u16string(2, u'\0'));
    // The next good read reports the vehicle again.
    const Read again = ReadVehicle(bridge);
    EXPECT_EQ(again.result, 1);
    EXPECT_EQ(again.id, 4711);
}

TEST_F(BridgeRead, CallFromThePumpDuringATransferFailsAndLeavesItIntact) {
    sim_.LoadVehicle({4711, 2, "R7"});
    sim_.SetReplyDelay(std::chrono::milliseconds(200));
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    int pumped = 0;
    Read nested;
    com::SetMessagePump([&] {
        if (++pumped == 1) {
            nested = ReadVehicle(bridge);
            _bstr_t plc("127.0.0.1"), error("untouched");
            int32_t count = 3;
            EXPECT_EQ(bridge->SetDefectCount(plc.InOut(), &count, error.InOut()), 0);
            EXPECT_EQ(error.str(), "Could not store defect count to PLC: a transfer is already under way");
        }
    });
    const Read outer = ReadVehicle(bridge);
    EXPECT_GE(pumped, 1);
    EXPECT_EQ(nested.result, 0);
    EXPECT_EQ(nested.error, "Could not communicate with PLC: a transfer is already under way");
    EXPECT_EQ(nested.id, 0);
    EXPECT_EQ(outer.result, 1);
    EXPECT_EQ(outer.id, 4711);
    EXPECT_EQ(outer.color, u"R7");
    EXPECT_EQ(sim_.Log().size(), 1u);
}

} // namespace
