#pragma once
// Decoding of DAT scan lines into the columns of an 8-bit bitmap: line n goes to column n (column
// columns - 1 - n when flipped), sample m to row m; every sample is counted by its raw top twelve bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace imaging {

// The bitmap the lines go to.
struct DatColumns {
    uint8_t* bits = nullptr;
    size_t stride = 0; // bytes per bitmap row
    int columns = 0;   // the padded line count
    int samples = 0;   // samples per line, the bitmap's rows
    bool flip = false;
};

// Counts of the words' top twelve bits (the sample before its bits are put in order). Two tables used
// in turn keep runs of equal samples from waiting on one counter.
struct DatRawCounts {
    std::array<uint32_t, 2 * 4096> counts{};
    // Adds the counts to a histogram of the decoded samples.
    void AddTo(std::array<int32_t, 4096>& histogram) const;
};

class DatLineDecoder {
public:
    // greyByTop[t]: the grey value of the sample whose word has top twelve bits t.
    DatLineDecoder(const DatColumns& out, const uint8_t* greyByTop);
    // Decodes lines first .. first + lines - 1, held at raw (little-endian words, line after line).
    void Decode(const uint8_t* raw, int first, int lines, DatRawCounts& counts);
    // Lines decoded and placed together; reads of a multiple of it keep the tiles whole.
    static int TileLines();

private:
    void DecodeTile(const uint8_t* raw, int lines, DatRawCounts& counts);
    void PlaceTile(int first, int lines);

    DatColumns out_;
    const uint8_t* greyByTop_;
    size_t tileStride_;
    std::unique_ptr<uint8_t[]> tile_;
};

} // namespace imaging
