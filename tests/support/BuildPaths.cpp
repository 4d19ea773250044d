#include "support/BuildPaths.h"

#include <cstdio>
#include <cstdlib>

#include "support/BuildPathsData.h"

namespace test_support {
namespace {

std::string Below(std::string folder, std::string_view relative) {
    if (!relative.empty()) {
        if (relative.front() != '/')
            folder += '/';
        folder += relative;
    }
    return folder;
}

} // namespace

std::string SourcePath(std::string_view relative) {
    return Below(build_paths::kSourceDir, relative);
}

std::string BuildPath(std::string_view relative) {
    return Below(build_paths::kBinaryDir, relative);
}

std::string TargetFile(std::string_view target) {
    for (std::size_t i = 0; i < build_paths::kTargetFileCount; ++i) {
        if (target == build_paths::kTargetFiles[i].target)
            return build_paths::kTargetFiles[i].file;
    }
    std::fprintf(stderr, "TargetFile: the build lists no target \"%.*s\"\n", static_cast<int>(target.size()),
                 target.data());
    std::abort();
}

} // namespace test_support
