#pragma once
// The distribution plot drawn by gnuplot and shown in a window of the program.

namespace document {
struct DistributionPlot;
}

class QWidget;

namespace ui::bitmap::view {

// Starts gnuplot on the plot's script (an argument list, no shell) and returns at once. When it has
// drawn the PNG, a window of owner's top-level window shows it with the plot's caption; a missing
// gnuplot or a failed run is said to the operator. A run still going ends with owner.
void RunDistributionPlot(const document::DistributionPlot& plot, QWidget* owner);

} // namespace ui::bitmap::view
