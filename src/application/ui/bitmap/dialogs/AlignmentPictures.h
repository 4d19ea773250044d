#pragma once
// The pictures of the CAD alignment dialog's buttons, drawn for the program (res/alignment/*.svg).

#include <QIcon>

namespace ui::bitmap::dialogs {

inline constexpr int kAlignmentPictureSide = 32;

// The picture res/alignment/<name>.svg at kAlignmentPictureSide pixels; a null icon when it is missing.
QIcon AlignmentPicture(const char* name);

} // namespace ui::bitmap::dialogs
