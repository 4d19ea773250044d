// Registers a component library with the project's regsvr, as an installation does.
#pragma once

#include "support/RunProgram.h"

namespace document_test {

// regsvr's exit code for the library (0: registered); the test program defines REGSVR_PATH.
inline int Regsvr(const char* library) {
    return test_support::RunProgram({REGSVR_PATH, library});
}

} // namespace document_test
