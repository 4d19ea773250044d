#pragma once

#include "afx/CString.h"

namespace document {

// Text made safe for HTML: &, <, >, " and ' become entities.
CString HtmlEscape(const char* text);

} // namespace document
