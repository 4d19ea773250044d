// Binary PGM files (P5, 8 bits a pixel): the demo's scan image and its defect area.
#ifndef QVTSIM_PGMFILE_H
#define QVTSIM_PGMFILE_H

#include <string>

#include "qvtsim/QvtSimulator.h"

namespace qvtsim {

// The image in the file, top row first. Throws std::runtime_error naming the file and the reason when it
// is not an 8-bit binary PGM of at most 16384 pixels a side.
Image ReadPgm(const std::string& path);

} // namespace qvtsim

#endif
