#pragma once
// The document's VRML model ("<base>.wrl" beside the document file) copied as "<base>FT.wrl" with its
// texture coordinates on the current sensor image.

#include "afx/CString.h"

#include <optional>
#include <string>

class CVarnoluxDoc;

namespace ui::vrml {

// The copy's path, or null after telling the operator why none was written (a file that cannot be opened,
// no sensor image). documentPath: the document's file; its base is the part before its last '.'.
std::optional<std::string> WriteTexturedVrmlCopy(CVarnoluxDoc& doc, const CString& documentPath);

} // namespace ui::vrml
