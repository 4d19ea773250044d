// A registered libTavril.so in a private class registry and a plc-sim on an ephemeral loopback port.
#pragma once

#include "com/message_pump.h"
#include "plcsim/simulator.h"
#include "tavril/UseASABE.h"

#include <gtest/gtest.h>

#include "support/BuildPaths.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tavril_test {

inline int Regsvr(const std::vector<std::string>& args) {
    std::vector<std::string> all{test_support::TargetFile("regsvr")};
    all.insert(all.end(), args.begin(), args.end());
    return test_support::RunProgram(all);
}

class PlcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VARNOLUX_COM_REGISTRY", (dir_ / "classes.ini").c_str(), 1);
        sim_.Start();
        setenv("VARNOLUX_PLC_PORT", std::to_string(sim_.Port()).c_str(), 1);
        setenv("VARNOLUX_PLC_TIMEOUT_MS", "2000", 1);
    }
    void TearDown() override {
        com::SetMessagePump(nullptr);
        sim_.Stop();
    }

    // The component, created by class id after its library registered itself.
    _UseASABEPtr CreateBridge() {
        EXPECT_EQ(Regsvr({test_support::TargetFile("Tavril")}), 0);
        _UseASABEPtr bridge;
        const HRESULT hr = bridge.CreateInstance(CLSID_UseASABE);
        EXPECT_EQ(hr, S_OK) << com::TakeErrorInfo(hr);
        return bridge;
    }

    test_support::TempDir tmp_{"tavril-test"};
    const std::filesystem::path& dir_ = tmp_.Path();
    plcsim::Simulator sim_;
};

} // namespace tavril_test
