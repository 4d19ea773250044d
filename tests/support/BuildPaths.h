#pragma once

#include <string>
#include <string_view>

// Where this build's sources, outputs, programs and libraries lie. The paths are compiled into one
// source that the build generates (BuildPathsData.h), not into each test, so that the tests' objects do
// not depend on the folder the tree was checked out to: a clone elsewhere reuses them from the compiler
// cache.
namespace test_support {

// The source folder, or `relative` below it ("res/pictures/splash.svg").
std::string SourcePath(std::string_view relative = {});

// The build folder, or `relative` below it ("tests/e2e/demo-line").
std::string BuildPath(std::string_view relative = {});

// The file that a target of this build makes ("Kortabase", "regsvr", "varnolux"). A name the build does
// not list ends the program with a message: a test that needs it is wrongly set up.
std::string TargetFile(std::string_view target);

} // namespace test_support
