#pragma once
// Neighbourhood filters on 16-bit images. Every filter reads pixels outside the image through the
// source's border mode (replicate: the nearest edge pixel), so the output has the input's size and
// border pixels see a full neighbourhood.

#include "ipl/IplImage.h"

#include <array>

namespace ipl {

// Mean of the 5 x 5 neighbourhood centred on each pixel (anchor (2, 2)), rounded half up:
// (sum + 12) / 25. In place.
void Blur5x5(Image16& image);

// Median of the 5 x 5 neighbourhood centred on each pixel (the 13th of the 25 sorted values).
void Median5x5(const Image16& source, Image16& destination);

// A 3 x 3 integer kernel, values row by row, anchor at the centre.
using Kernel3x3 = std::array<int, 9>;

// For each pixel: each kernel's weighted sum of the 3 x 3 neighbourhood (kernel value (r, c) weighs
// the pixel at offset (c - 1, r - 1)), saturated to 0 .. 65535, and the maximum over the kernels.
// destination may be source (the result is computed from a copy).
void ConvolveMax(const Image16& source, Image16& destination, const Kernel3x3* kernels, int kernelCount);

} // namespace ipl
