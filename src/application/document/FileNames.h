#pragma once
// Parts of the file paths the operator chooses.

#include "afx/CString.h"

namespace document {

// The path's last component: what follows its last '/' or '\'.
CString FileNameOf(const CString& path);

} // namespace document
