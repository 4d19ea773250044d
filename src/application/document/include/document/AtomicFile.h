#pragma once
// Writing a whole file so that a reader never sees it half written.

#include "afx/CString.h"

#include <functional>
#include <string>

class CFile;

namespace document {

// Writes the file at path through a temporary file in the same folder, renamed over path once
// write returned true and the data are flushed; the folder is flushed after the rename. A write that
// returns false or throws leaves any earlier file at path as it was, and no temporary file behind. A
// new file gets the mode the process's umask leaves of newFileMode, a replaced one keeps its mode; when
// the file modeOf is there, both get its mode instead.
// Raises CFileException when the temporary file cannot be made, locked, given its mode, written or
// renamed, or the folder not flushed. True when path holds the new content.
// The temporary file is path.saving-XXXXXX, locked while its save runs; those of earlier saves of
// path that were killed midway hold no lock and are removed first.
bool WriteFileAtomically(const CString& path, const std::function<bool(CFile&)>& write,
                         unsigned newFileMode = 0666, const std::string& modeOf = {});

} // namespace document
