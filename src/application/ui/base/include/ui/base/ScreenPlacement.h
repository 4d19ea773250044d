#pragma once
// Where a window of its own opens: wholly on the screen's available area.

#include <QSize>

class QWidget;

namespace ui::base {

// Sizes window to wanted, or less where the screen's available area is smaller, and moves it,
// frame included, to the centre of over (the screen when null), then wholly onto that area.
void FitOnScreen(QWidget& window, QSize wanted, const QWidget* over = nullptr);

} // namespace ui::base
