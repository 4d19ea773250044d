#pragma once

#include <cstddef>

// The paths of one build, defined by the source the build generates from cmake/BuildPathsData.cpp.in.
namespace test_support::build_paths {

struct TargetFileEntry {
    const char* target;
    const char* file;
};

extern const char kSourceDir[];
extern const char kBinaryDir[];
extern const TargetFileEntry kTargetFiles[];
extern const std::size_t kTargetFileCount;

} // namespace test_support::build_paths
