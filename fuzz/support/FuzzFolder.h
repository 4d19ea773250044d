#pragma once
// A temporary folder for a fuzz target's files, made once and removed when the process ends.

#include "support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzzing {

class TemporaryFolder : public test_support::TempDir {
public:
    TemporaryFolder() : TempDir("varnolux-fuzz") {}

    // Replaces the file name in the folder by the bytes; its path.
    std::filesystem::path Write(const char* name, const uint8_t* data, size_t size) const {
        const std::filesystem::path file = Path() / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
        return file;
    }
};

} // namespace fuzzing
