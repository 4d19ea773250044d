// The database and PLC components registered for a test in its own class registry file, and
// released again with the document's shared objects.
#pragma once

#include "document/ComponentObjects.h"
#include "support/BuildPaths.h"
#include "support/RunProgram.h"

#include "com/message_pump.h"

#include <cstdlib>
#include <filesystem>

namespace dialog_test {

// Registers the Kortabase and Tavril libraries in folder/classes.ini; false when regsvr failed.
inline bool RegisterComponents(const std::filesystem::path& folder) {
    setenv("VARNOLUX_COM_REGISTRY", (folder / "classes.ini").c_str(), 1);
    return test_support::RunProgram(
               {test_support::TargetFile("regsvr"), test_support::TargetFile("Kortabase")}) == 0 &&
           test_support::RunProgram(
               {test_support::TargetFile("regsvr"), test_support::TargetFile("Tavril")}) == 0;
}

inline void ReleaseComponents() {
    document::ReleaseComponentObjects();
    com::SetMessagePump(nullptr);
    unsetenv("VARNOLUX_COM_REGISTRY");
}

} // namespace dialog_test
