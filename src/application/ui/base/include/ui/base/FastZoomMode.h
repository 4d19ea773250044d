#pragma once
// "Faster Zooming Mode" of the bitmap and mask views: the program-wide fast zoom switch of the display
// bitmaps, kept in the installation's setting FastZoomMode.

namespace ui::base {

class CommandUpdate;

void ToggleFastZoomMode();
// Always enabled; checked while the switch is on.
void UpdateFastZoomMode(CommandUpdate& update);

} // namespace ui::base
