#pragma once

#include "afx/CString.h"

namespace document {

// The generator named in the head of every page of the program.
inline constexpr const char* kPageGenerator = "Varnolux 2.2";

// Text made safe for HTML: &, <, >, " and ' become entities.
CString HtmlEscape(const char* text);

// The head every log and report page starts with, up to and including the BODY tag with its background.
CString HtmlPageHead(const char* background);

} // namespace document
