#pragma once
// 12-bit samples of DAT files and of the inspection system's images: bit i of the sample is bit 15 - i
// of the 16-bit word; the word's low four bits are ignored.

#include <cstdint>

namespace imaging {

unsigned short DecodeDatSample(unsigned short word);

// The table DecodeDatSample uses: sample of the word's top twelve bits (index word >> 4).
const uint16_t* DatSampleTable();

} // namespace imaging
