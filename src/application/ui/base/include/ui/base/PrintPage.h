#pragma once
// One page painted on a printer. Qt's PDF and print engines keep the previous painter's transform,
// pen and brush for the next painter on the same printer, so a print after another one would come
// out at the earlier print's scale. A page begun here starts from the painter's own state and, when
// ended here, leaves the engine at that state for whoever prints next (the log view's print is
// painted by Qt WebEngine).

class QPaintDevice;
class QPainter;

namespace ui::base {

// Begins painting on device; false when the device takes no painting.
bool BeginPage(QPainter& painter, QPaintDevice& device);

// Ends the page begun with BeginPage; false when the device did not finish it.
bool EndPage(QPainter& painter);

} // namespace ui::base
