#pragma once
// Makes the program's kinds of view known to the frames. A view library adds its registration
// call to RegisterStandardViews.

namespace ui::app {

void RegisterStandardViews();

} // namespace ui::app
