// The mask view's display bitmap of the current style: the tool mask with the scanner band ORed in,
// stretched to the view's zoom, with the boundary lines drawn over it; and the line pick that
// redraws only the lines.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "qvtlink/QvtLink.h"

#include <algorithm>

using namespace document;

namespace {

constexpr LinePen kDisplayLinePen{1, 127};
constexpr LinePen kEraseLinePen{3, 0};

bool Drawable(const CDib* dib) {
    return dib != nullptr && dib->HasPixels() && dib->BitCount() == 8;
}

} // namespace

void CVarnoluxDoc::ComposeMaskDisplay(double zoom, bool showScanner) {
    const int style = CurrentStyle;
    CDib*& display = MaskDisplayBitmap[style];
    const CDib* tool = ToolMask[style];
    if (display == nullptr)
        display = new CDib;
    if (Drawable(tool)) {
        display->StretchFrom(tool, zoom, imaging::kSrcCopy);
        const CDib* scanner = ScannerMask[style];
        if (showScanner && Drawable(scanner) && Drawable(display)) {
            // The scanner band at the same zoom, its bottom row on the display's bottom row: mask
            // pixels count rows from the bottom, whatever the two masks' heights.
            const int w = static_cast<int>(scanner->Width() * zoom);
            const int h = static_cast<int>(scanner->Height() * zoom);
            const imaging::DibBlit blit{
                0, display->Height() - h, w, h, 0, 0, scanner->Width(), scanner->Height()};
            imaging::StretchBlit(*display, blit, *scanner, imaging::kSrcPaint);
        }
    }
    if (Drawable(display))
        DrawBoundaryLines(*display, LinePenRule::Plain, kDisplayLinePen, zoom);
    MaskViewDirty[style] = 0;
    ++maskDisplayRevision_;
}

bool CVarnoluxDoc::PickOnMaskDisplay(int maskX, int maskRow, double zoom) {
    const int style = CurrentStyle;
    CDib* display = MaskDisplayBitmap[style];
    const bool draw = Drawable(display);
    // Black under every line takes the old selection's white away.
    if (draw && CountLines(kLineSelected) > 0)
        DrawBoundaryLines(*display, LinePenRule::Erase, kEraseLinePen, zoom);
    const bool selected = PickBoundaryLines(maskX, maskRow);
    if (draw)
        DrawBoundaryLines(*display, LinePenRule::Plain, kDisplayLinePen, zoom);
    MaskViewDirty[style] = 0;
    ++maskDisplayRevision_;
    return selected;
}

void CVarnoluxDoc::MarkEveryStyleMaskDisplayOld() {
    for (int style = 0; style < StyleCount; ++style)
        MaskViewDirty[style] = 1;
    InvalidateMaskViews();
}

void CVarnoluxDoc::MarkCurrentStyleMaskDisplayOld() {
    MaskViewDirty[CurrentStyle] = 1;
    InvalidateMaskViews();
}

std::vector<MaskDefectMark> CVarnoluxDoc::MaskDefectMarks() const {
    std::vector<MaskDefectMark> marks;
    const DefectBlock& block = CurrentDefects;
    const int style = CurrentStyle;
    const double sensorHeight = CurrentSensorImageSize(*this).cy;
    const bool classified = block.step1Done == 1 && block.records != nullptr;
    const CDib* tool = ToolMask[style];
    const CDib* scanner = ScannerMask[style];
    for (int i = 0; i < block.defects.GetSize(); ++i) {
        const auto* defect = static_cast<const QvtDefectRecord*>(block.defects[i]);
        if (defect == nullptr)
            continue;
        MaskDefectMark mark;
        mark.halfWidth = std::max(3, TruncToInt(defect->XExtent));
        mark.halfHeight = std::max(3, TruncToInt(defect->YExtent));
        const int px = TruncToInt(static_cast<double>(DefectOffsetX) + defect->X);
        const int py = TruncToInt(sensorHeight - (static_cast<double>(DefectOffsetY) + defect->Y));
        mark.mask = {TruncToInt(px * MaskScale), TruncToInt(py * MaskScale)};
        mark.maskValue = (tool ? tool->GetPixel(mark.mask.x, mark.mask.y) : 0) |
                         (scanner ? scanner->GetPixel(mark.mask.x, mark.mask.y) : 0);
        mark.defectClass = classified ? block.records[i].defectClass : 1;
        marks.push_back(mark);
    }
    return marks;
}
