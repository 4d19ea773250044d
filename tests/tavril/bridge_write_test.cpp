// SetDefectCount and Test through the component, checked in plc-sim's log.
#include "tavril_fixture.h"

namespace {

using tavril_test::PlcFixture;

class BridgeWrite : public PlcFixture {};

struct WriteResult {
    int32_t result;
    std::string error;
};

WriteResult WriteCount(_UseASABEPtr& bridge, int32_t count) {
    _bstr_t plc("127.0.0.1"), error("as passed");
    const int32_t r = bridge->SetDefectCount(plc.InOut(), &count, error.InOut());
    return {r, error.str()};
}

TEST_F(BridgeWrite, CountAndMarkerGoToBothPlaces) {
    struct Case {
        int32_t count;
        int16_t written;
    };
    // Counts beyond a PLC word are written as the nearest value it holds.
    const Case cases[] = {{7, 7}, {0, 0}, {32767, 32767}, {40000, 32767}, {-5, -5}, {-70000, -32768}};
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const size_t before = sim_.Log().size();
        const WriteResult w = WriteCount(bridge, c.count);
        EXPECT_EQ(w.result, 1);
        EXPECT_EQ(w.error, "as passed");
        const auto log = sim_.Log();
        ASSERT_EQ(log.size(), before + 2);
        const plc::DataAddress places[] = {{103, 24, 0}, {103, 28, 0}};
        for (int i = 0; i < 2; ++i) {
            const auto& t = log[before + size_t(i)];
            EXPECT_TRUE(t.write);
            EXPECT_EQ(t.address, places[i]);
            EXPECT_EQ(t.words, (std::vector<int16_t>{c.written, 1234}));
            EXPECT_EQ(t.outcome, "ok");
        }
        EXPECT_EQ(sim_.Word(103, 24), c.written);
        EXPECT_EQ(sim_.Word(103, 29), 1234);
    }
}

TEST_F(BridgeWrite, FailureOfEitherTransferIsReported) {
    using plcsim::FaultKind;
    const plcsim::Fault ok{FaultKind::None}, refused{FaultKind::PcccStatus, 0x10, 0};
    struct Case {
        const char* what;
        std::vector<plcsim::Fault> faults;
        bool first, second; // written
    };
    const Case cases[] = {
        {"first transfer fails", {refused}, false, true},
        {"second transfer fails", {ok, refused}, true, false},
        {"both fail", {refused, refused}, false, false},
    };
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    int32_t count = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++count;
        sim_.ScriptFaults(c.faults);
        const WriteResult w = WriteCount(bridge, count);
        EXPECT_EQ(w.result, 0);
        EXPECT_EQ(w.error, "Could not store defect count to PLC");
        EXPECT_EQ(sim_.Word(103, 24) == count, c.first);
        EXPECT_EQ(sim_.Word(103, 28) == count, c.second);
    }
}

TEST_F(BridgeWrite, TestAnswersWithoutThePlc) {
    _UseASABEPtr bridge = CreateBridge();
    ASSERT_TRUE(bridge);
    int32_t number = 0;
    _bstr_t text("x");
    const _variant_t v = bridge->Test(&number, text.InOut());
    EXPECT_EQ(number, 1234);
    EXPECT_EQ(text.str(), "Hello");
    EXPECT_EQ(v.vt, VT_EMPTY);

    // The same member called by dispatch id, with its arguments by reference.
    int32_t byRefNumber = 0;
    BSTR byRefText = nullptr;
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_I4 | VT_BYREF; // arguments in reverse order
    args[1].plVal = &byRefNumber;
    args[0].vt = VT_BSTR | VT_BYREF;
    args[0].pbstrVal = &byRefText;
    DISPPARAMS params{args, nullptr, 2, 0};
    _variant_t result;
    ASSERT_EQ(bridge->Invoke(DISPID_UseASABE_Test, GUID_NULL, 0, DISPATCH_METHOD, &params,
                             result.GetAddress(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(byRefNumber, 1234);
    EXPECT_EQ(com::BstrToString(byRefText), "Hello");
    SysFreeString(byRefText);
    EXPECT_TRUE(sim_.Log().empty());
}

} // namespace
