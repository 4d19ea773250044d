// Reads arbitrary bytes as a BMP file, a BMP inside an archive, or a serialized bitmap object; a read
// either succeeds with a consistent bitmap or is refused, never touching memory outside the data.
// The first byte chooses the reader.
#include "afx/CArchive.h"
#include "afx/CMemFile.h"
#include "afx/SilentUiServices.h"
#include "imaging/ByteStream.h"
#include "imaging/CircleTables.h"
#include "imaging/Dib.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using imaging::CDib;

// Touches what a reader left, so a wrong size shows up as an out-of-bounds access.
void Exercise(CDib& dib) {
    if (!dib.HasPixels())
        return;
    if (dib.BufferSize() < static_cast<size_t>(dib.RowStride()) * static_cast<size_t>(dib.Height()) ||
        dib.BufferSize() < dib.ImageSize())
        std::abort();
    unsigned sum = 0;
    for (int y = -1; y <= dib.Height(); y += std::max(1, dib.Height() / 7))
        for (int x = -1; x <= dib.Width(); x += std::max(1, dib.Width() / 7))
            sum += dib.GetPixel(x, y);
    imaging::DibPoint edge;
    if (dib.BitCount() == 8 && dib.Width() <= 64 && dib.Height() <= 64)
        dib.FindClosestEdge(dib.Width() / 2, dib.Height() / 2, &edge);
    imaging::MemorySink sink;
    dib.WriteBmp(sink);
    if (sum == 0xFFFFFFFFu)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        afx::SetUi(std::make_shared<afx::SilentUiServices>());
        imaging::SetCircleTableFolder({});
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    CDib dib;
    if (mode == 0 || mode == 1) {
        imaging::MemorySource source(data, size);
        if (mode == 0 ? dib.ReadBmp(source) : dib.ReadBmpStream(source))
            Exercise(dib);
        return 0;
    }
    CMemFile file(data, size);
    CArchive ar(&file, CArchive::load);
    try {
        CDib* read = nullptr;
        ar >> read;
        std::unique_ptr<CDib> owned(read);
        if (owned)
            Exercise(*owned);
    } catch (const CException&) {
    }
    ar.Abort();
    return 0;
}
