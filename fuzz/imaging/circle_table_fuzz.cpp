// Fuzz target: the circle-table cache file. A load either gives 200 rings whose cells lie on their
// radius's grid or leaves the tables empty.

#include "FuzzFile.h"

#include "imaging/CircleTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::MemoryFile file(data, size);
    imaging::CircleTables tables;
    if (!tables.Load(file.Path())) {
        if (tables.Ready())
            std::abort();
        return 0;
    }
    for (int r = 0; r < imaging::kCircleRadii; ++r) {
        const imaging::EdgeRing& ring = tables.Ring(r);
        if (ring.size() == 0 || ring.dx.size() != ring.dy.size())
            std::abort();
        for (size_t k = 0; k < ring.size(); ++k)
            if (ring.dx[k] < 0 || ring.dy[k] < 0 || ring.dx[k] > 2 * r || ring.dy[k] > 2 * r)
                std::abort();
    }
    return 0;
}
