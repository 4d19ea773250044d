#include "document/DistributionPlot.h"

#include "document/AtomicFile.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/NativePath.h"
#include "afx/UiServices.h"
#include "imaging/Dib.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace document {

namespace {

// A path as a gnuplot string expression that gnuplot evaluates nothing of. Single-quoted strings
// take every character literally (no backquote command, no macro, no escape) except the quote itself,
// written twice; line ends, which would end the command, are joined in as "\n" and "\r". A path
// that does not start with '/' gets "./" first, so that it never starts with the '<' or '|' of a
// pipe, or names one of gnuplot's special files ('-', '+').
CString Quoted(const CString& path) {
    std::string text = path.str();
    if (text.empty() || text.front() != '/')
        text = "./" + text;
    std::string out = "'";
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            out += c == '\n' ? "'.\"\\n\".'" : "'.\"\\r\".'";
            continue;
        }
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return CString(out.c_str());
}

// Writes text as the whole file at path; false, said to the operator, when it cannot.
bool WriteText(const CString& path, const CString& text) {
    try {
        return WriteFileAtomically(path, [&text](CFile& file) {
            file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
            return true;
        });
    } catch (const CFileException&) {
        CString message;
        message.Format("Error creating file %s", path.GetString());
        AfxMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
}

} // namespace

CString DistributionPlotScript(int low, int high, const CString& countsPath, const CString& imagePath) {
    CString script;
    script.Format("set terminal png size 800,600\nset output %s\nset xtics (%d, %d)\nplot [%d:%d] %s\n",
                  Quoted(imagePath).GetString(), low, high, low - kPlotMargin, high + kPlotMargin,
                  Quoted(countsPath).GetString());
    return script;
}

std::optional<DistributionPlot> WriteDistributionPlot(const imaging::CDib& image, const CString& folder) {
    if (image.datLow == -1) {
        AfxMessageBox(
            "This tool only works if you have read a DAT file into \nthis bitmap window while in the "
            "current Varnolux session\n",
            MB_OK);
        return std::nullopt;
    }
    // Absolute paths: gnuplot runs in the script's folder, and a relative one would name another file.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(afx::NativePath(folder).str(), error);
    const CString base = error ? afx::NativePath(folder) : CString(absolute.string().c_str());
    DistributionPlot plot;
    plot.countsPath = base + "/cnt.txt";
    plot.scriptPath = base + "/gplot.txt";
    plot.imagePath = base + "/gplot.png";
    plot.caption.Format("95%% of the DAT file data falls within this range: %d %d", image.datLow,
                        image.datHigh);

    std::string counts;
    counts.reserve(imaging::CDib::kHistogramBins * 12);
    for (int bin = 0; bin < imaging::CDib::kHistogramBins; ++bin)
        counts +=
            std::to_string(bin) + ' ' + std::to_string(image.histogram[static_cast<size_t>(bin)]) + '\n';
    if (!WriteText(plot.countsPath, CString(counts.c_str())) ||
        !WriteText(plot.scriptPath,
                   DistributionPlotScript(image.datLow, image.datHigh, plot.countsPath, plot.imagePath)))
        return std::nullopt;
    return plot;
}

} // namespace document
