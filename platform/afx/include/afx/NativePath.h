#pragma once

#include "afx/CString.h"

namespace afx {

// Paths are built with '\' separators throughout the program and stored that way in its files.
// This gives the form the file system takes: every '\' becomes '/'. Use it wherever a path
// leaves the program (CFile does it itself).
CString NativePath(const CString& path);

} // namespace afx
