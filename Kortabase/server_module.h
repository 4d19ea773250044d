// The library's object count and where the library file lies.
#pragma once

#include "com/server.h"

#include <string>

namespace kortabase {

com::ModuleCount& Module();
// The folder that holds this library file.
std::string LibraryFolder();

} // namespace kortabase
