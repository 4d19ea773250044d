// Reads arbitrary bytes as the fiducial archive and loads the entry at its start, under the CID the
// entry claims, into a document whose sensor images it then paints. Every entry loads or is reported.

#include "DocumentSurroundings.h"

#include "FuzzFile.h"

#include <cstdint>
#include <new>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::DocumentSurroundings surroundings;
    surroundings.Ui().Clear();
    int cid = 0;
    if (size >= 8)
        cid = static_cast<int>(uint32_t{data[4]} | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 |
                               uint32_t{data[7]} << 24);
    fuzzing::MemoryFile archive(data, size);
    try {
        surroundings.Document().LoadFiducialArchiveEntry(cid, 0, archive.Path().c_str());
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
