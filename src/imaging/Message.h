#pragma once
// The imaging code's message box: OK button, no icon, the program's caption.

#include "afx/CString.h"
#include "afx/UiServices.h"

namespace imaging {

inline void ShowMessage(const CString& text) {
    afx::Ui().MessageBox(text, afx::kProgramTitle, MB_OK);
}

} // namespace imaging
