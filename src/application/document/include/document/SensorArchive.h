#pragma once

#include "afx/CString.h"

namespace document {

// The archive file of one sensor beside a DAT file: the path without its first ".dat" (exactly
// that case), the sensor number, ".ar". A path without ".dat" keeps all its characters.
CString SensorArchivePath(const CString& datPath, int sensor);

} // namespace document
