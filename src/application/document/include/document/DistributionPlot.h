#pragma once
// The distribution plot of a sensor image read from a DAT file: its histogram as text and a gnuplot
// script that plots the neighbourhood of the DAT window into a PNG file. Both files are written into
// one folder (the start-up folder) and rewritten on every use.

#include "afx/CString.h"

#include <optional>

namespace imaging {
class CDib;
}

namespace document {

// Bins shown beyond each end of the DAT window.
inline constexpr int kPlotMargin = 80;

struct DistributionPlot {
    CString countsPath; // cnt.txt: "bin count" for each of the 4096 bins
    CString scriptPath; // gplot.txt: the gnuplot script
    CString imagePath;  // gplot.png: what the script draws
    CString caption;    // where the DAT window lies, for the operator
};

// The script for a DAT window low .. high: PNG output to imagePath, the window's bins as the x tics,
// and the counts from low - 80 to high + 80. Paths are written so that gnuplot takes every character
// of them literally: no command, macro or escape in a path is run, and no path reads as a pipe.
CString DistributionPlotScript(int low, int high, const CString& countsPath, const CString& imagePath);

// Writes both files into folder (made absolute). None, said to the operator, when the image was not read from
// a DAT file in this run or a file cannot be written.
std::optional<DistributionPlot> WriteDistributionPlot(const imaging::CDib& image, const CString& folder);

} // namespace document
