// Fuzz target: the RAW and PC body-mesh text files. Byte 0 picks the reader; every mesh read holds
// whole triangles.

#include "geometry/MeshFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0; // fmemopen takes no empty buffer
    std::vector<char> text(data + 1, data + size);
    std::FILE* file = ::fmemopen(text.data(), text.size(), "r");
    if (file == nullptr)
        return 0;
    std::vector<float> mesh;
    if ((data[0] & 1) == 0) {
        meshfiles::ReadRawTriangles(file, mesh);
    } else {
        meshfiles::ReadPcTriangles(file, mesh);
    }
    std::fclose(file);
    if (mesh.size() % 9 != 0)
        std::abort();
    return 0;
}
