// Registers a component library with the project's regsvr, as an installation does.
#pragma once

#include "support/BuildPaths.h"
#include "support/RunProgram.h"

#include <string>

namespace document_test {

// regsvr's exit code for the library (0: registered).
inline int Regsvr(const std::string& library) {
    return test_support::RunProgram({test_support::TargetFile("regsvr"), library});
}

} // namespace document_test
