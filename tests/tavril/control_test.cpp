// The data-table control against plc-sim: a transfer in the background, Busy while it runs, the word buffer.
#include "com/dispatch.h"
#include "plc/client.h"
#include "plc/data_table_control.h"
#include "plcsim/simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class Control : public ::testing::Test {
protected:
    void SetUp() override {
        sim_.Start();
        setenv("VARNOLUX_PLC_PORT", std::to_string(sim_.Port()).c_str(), 1);
        setenv("VARNOLUX_PLC_TIMEOUT_MS", "2000", 1);
        IDispatch* control = plc::CreateDataTableControl();
        driver_ = std::make_unique<com::DispatchDriver>(control);
        control->Release();
    }

    void Setup(int16_t words, const char* address) {
        driver_->SetProperty(plc::kDispSlot, _variant_t(int16_t(0)));
        driver_->SetProperty(plc::kDispHost, _variant_t("127.0.0.1"));
        driver_->SetProperty(plc::kDispWordCount, _variant_t(words));
        driver_->SetProperty(plc::kDispDataAddress, _variant_t(address));
    }

    int16_t WaitForResult() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (driver_->GetProperty(plc::kDispBusy).ToBool()) {
            if (std::chrono::steady_clock::now() > deadline)
                ADD_FAILURE() << "still busy";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return driver_->GetProperty(plc::kDispResult).ToI2();
    }

    int16_t WordAt(int16_t index) {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_I2 | VT_BYREF;
        arg.piVal = &index;
        return driver_->Call(plc::kDispWord, {arg}).ToI2();
    }

    plcsim::Simulator sim_;
    std::unique_ptr<com::DispatchDriver> driver_;
};

TEST_F(Control, BusyWhileTransferRunsAndSecondRefreshRefused) {
    sim_.SetWord(103, 0, 11);
    sim_.SetWord(103, 3, -2);
    sim_.SetReplyDelay(std::chrono::milliseconds(200));
    Setup(4, "N103:00");
    driver_->Call(DISPID_REFRESH);
    EXPECT_TRUE(driver_->GetProperty(plc::kDispBusy).ToBool());
    try {
        driver_->Call(DISPID_REFRESH);
        FAIL() << "second Refresh accepted";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Description(), "A transfer is already under way");
    }
    EXPECT_EQ(WaitForResult(), 0);
    EXPECT_EQ(WordAt(0), 11);
    EXPECT_EQ(WordAt(3), -2);
    EXPECT_EQ(WordAt(4), 0); // past the words read
    EXPECT_EQ(sim_.Log().size(), 1u);
    EXPECT_THROW(WordAt(plc::kControlBufferWords), _com_error);
}

TEST_F(Control, WriteAfterSetWordThenReadAgain) {
    Setup(2, "N103:40");
    driver_->Call(plc::kDispSetWord, {_variant_t(int16_t(0)), _variant_t(int16_t(-300))});
    driver_->Call(plc::kDispSetWord, {_variant_t(int16_t(1)), _variant_t(int32_t(77))});
    driver_->Call(DISPID_REFRESH);
    EXPECT_EQ(WaitForResult(), 0);
    EXPECT_EQ(sim_.Word(103, 40), -300);
    EXPECT_EQ(sim_.Word(103, 41), 77);
    // The next Refresh without SetWord reads.
    driver_->Call(DISPID_REFRESH);
    EXPECT_EQ(WaitForResult(), 0);
    const auto log = sim_.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].write);
    EXPECT_FALSE(log[1].write);
    EXPECT_EQ(WordAt(0), -300);
}

TEST_F(Control, ErrorCodesOfFailedTransfers) {
    struct Case {
        plcsim::Fault fault;
        const char* address;
        int16_t code;
    };
    const Case cases[] = {
        {{plcsim::FaultKind::PcccStatus, 0x10, 0}, "N103:00", 0x10},
        {{plcsim::FaultKind::PcccStatus, 0xF0, 0x06}, "N103:00", 0x0F06},
        {{plcsim::FaultKind::CipStatus, 0x08, 0}, "N103:00", 0x2008},
        {{plcsim::FaultKind::None}, "N7:00", 0x0F00 + 0x06}, // a file the PLC does not have
        {{plcsim::FaultKind::None}, "B3:00", plc::kBadRequest},
        {{plcsim::FaultKind::RefuseSession}, "N103:00", plc::kSessionRefused},
    };
    sim_.SetWord(103, 0, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        sim_.ScriptFaults({c.fault});
        Setup(2, c.address);
        driver_->Call(DISPID_REFRESH);
        EXPECT_EQ(WaitForResult(), c.code);
        EXPECT_EQ(WordAt(0), 0); // nothing of an earlier read remains
    }
    setenv("VARNOLUX_PLC_TIMEOUT_MS", "150", 1);
    sim_.ScriptFaults({{plcsim::FaultKind::NoAnswer}});
    Setup(2, "N103:00");
    driver_->Call(DISPID_REFRESH);
    EXPECT_EQ(WaitForResult(), plc::kTimedOut);
}

} // namespace
