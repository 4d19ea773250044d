// The environment in which a test runs the operator program on a demo line: the demo's ports and
// vehicles, Kortabase and Tavril registered in the demo's class registry, the demo's settings and
// start-up folders, the xcb platform and an Xvfb display of the test's own.
#pragma once

#include "LineProcesses.h"

#include "demo/DemoInstallation.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace line_test {

class DemoLineEnvironment {
public:
    // Sets the environment for the demo made at layout; the programs' own output goes to files in
    // work. Call through ASSERT_NO_FATAL_FAILURE: a part that cannot be made fails the test.
    void Set(const demo::DemoLayout& layout, const fs::path& work) {
        qvtPort = DemoSetting(layout, "QVT_PORT");
        plcPort = DemoSetting(layout, "PLC_PORT");
        std::istringstream list(DemoSetting(layout, "PLC_VEHICLES"));
        for (std::string vehicle; list >> vehicle;)
            vehicles.push_back(vehicle);
        ASSERT_FALSE(qvtPort.empty());
        ASSERT_FALSE(plcPort.empty());

        setenv("VARNOLUX_COM_REGISTRY", layout.ClassRegistry().c_str(), 1);
        for (const std::string& library : {test_support::BuildPath("Kortabase/libKortabase.so"),
                                           test_support::BuildPath("Tavril/libTavril.so")}) {
            const Finished registered =
                RunCaptured({test_support::BuildPath("tools/regsvr/regsvr"), library}, work / "regsvr.txt");
            ASSERT_EQ(registered.status, 0) << registered.output;
        }
        setenv("XDG_CONFIG_HOME", layout.ConfigHome().c_str(), 1);
        setenv("VARNOLUX_HOME", layout.StartupFolder().c_str(), 1);
        setenv("VARNOLUX_QVT_PORT", qvtPort.c_str(), 1);
        setenv("VARNOLUX_PLC_PORT", plcPort.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        display_ = std::make_unique<VirtualDisplay>(work / "xvfb.txt");
        ASSERT_TRUE(display_->Running());
    }

    std::string qvtPort;
    std::string plcPort;
    std::vector<std::string> vehicles; // as plc-sim takes them, one --vehicle each

private:
    std::unique_ptr<VirtualDisplay> display_;
};

} // namespace line_test
