#pragma once
// Files that not everyone may read (settings holding a password hash, the vehicle database and its
// archives) are created with a mode of their own instead of the usual rw-rw-rw- less the umask.

#include "afx/CString.h"

namespace afx {

// Owner read and write only: the settings file.
inline constexpr unsigned kPrivateFileMode = 0600;
// Owner read and write, group read: the vehicle database and the files kept beside it.
inline constexpr unsigned kGroupReadableFileMode = 0640;

// Creates an empty file at path with mode, less what the process's umask takes away, unless
// something exists there already: an existing file keeps its mode, so that a stricter one an
// installation set stays. True when a file is there afterwards.
bool CreateFileIfAbsent(const CString& path, unsigned mode);

} // namespace afx
