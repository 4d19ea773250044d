#pragma once
// The mask view's three property dialogs run on the document's current body style, each with the
// rules applied to its result.

class CVarnoluxDoc;
class QWidget;

namespace ui::mask::dialogs {

// Mask Properties: the typed widths are applied however the dialog closes; then, when its
// "Save/Load Mask" button was used, the chosen mask is saved or loaded. True when a mask was loaded.
bool RunMaskProperties(CVarnoluxDoc& doc, QWidget* parent);

// Edge Properties on the selected lines, opened again with their stored values after a refusal.
// True when the lines took the values.
bool RunEdgeProperties(CVarnoluxDoc& doc, QWidget* parent);

// Property Overrides after a pick selected lines: the lines still selected take the line fields
// (as filled when the dialog was closed with Esc) and return to normal.
void RunPropertyOverrides(CVarnoluxDoc& doc, QWidget* parent);

} // namespace ui::mask::dialogs
