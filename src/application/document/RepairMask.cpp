// The repair masks of a body style: the four working bitmaps drawn from the boundary lines, the zone
// fills from the seeds, the composition into ToolMask, ScannerMask and ZoneBitmap, and the corner
// rounding of the tool area.
//
// None of this pumps events: progress is only reported. Scan messages that arrive meanwhile wait
// (RunScanStep defers them) and run when the work is done; commands that would free or change the
// masks are refused while it runs.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"

using namespace document;

namespace {

constexpr const char* kBusyMessage = "The repair masks are being made.  Please wait until they are done.";

constexpr const char* kWorkingBitmapsMissing =
    "\"Regenerate\" or \"New Mask\" required before new area \nselection (shift-left-mouse-button) will "
    "work.\n\nExplaination: Hidden working bitmaps are required \nthat are not stored in the Varnolux .psr "
    "file.";

constexpr const char* kLinesEditedMessage =
    "The mask can not be regenerated because \nboundary lines were deleted or restored.\n\n1) Click on \"New "
    "Mask\" \n2) Select mask regions \n3) Click on \"Regenerate\"";

constexpr const char* kClosestEdgeHint = "To see the closest edge algorithm \nworking, hold the control key "
                                         "down and slide \nthe mouse around in the white area.";

constexpr const char* kSelectRegionsHint =
    "To select regions, hold the shift \nkey down and press the left mouse button.";

constexpr std::uint8_t kWhite = 255;
constexpr std::uint8_t kBlack = 0;

// An 8-bit bitmap of the size with pixels: the one given when it already is, else a new one.
void EnsureMaskBitmap(CDib*& dib, imaging::DibSize size) {
    if (dib && dib->HasPixels() && dib->BitCount() == 8 && dib->GetDimensions() == size)
        return;
    delete dib;
    dib = new CDib(size.cx, size.cy, 8);
    dib->CreateSection();
    dib->MakePalette();
}

// dest becomes a copy of source (re-made at source's size when it differs).
void CopyMask(CDib*& dest, const CDib& source) {
    EnsureMaskBitmap(dest, source.GetDimensions());
    dest->SetBits(source.Bits());
}

// Called by CDib::RoundCorners: only asks the mask views to repaint; never pumps, never cancels.
void RoundCornersProgress(void* userData, int redraw, int* cancel) {
    auto* doc = static_cast<CVarnoluxDoc*>(userData);
    *cancel = 0;
    if (redraw) {
        doc->MaskViewDirty[doc->CurrentStyle] = 1;
        doc->InvalidateMaskViews();
    }
}

// The zones of the first count seeds, filled in order on freshly built fill lines (fill): what filling
// them one by one on both fill bitmaps and merging each into the zone bitmap gives, with each region
// filled once. The first zone also takes the lines, so a pixel is 0 in zones exactly while it is 0 in
// fill, and each seed's region there is the one its fill would reach. fill then takes every zone.
void FillZones(CDib& fill, CDib& zones, const CArray<float, float>& seeds, int count,
               afx::ProgressWindow& progress) {
    if (count <= 0)
        return;
    zones.Fill(0);
    zones.MergeFrom(&fill, 1);
    for (int k = 0; k < count; ++k) {
        progress.SetPos(k * 100 / count);
        zones.FloodFill(TruncToInt(seeds[2 * k]), TruncToInt(seeds[2 * k + 1]), kBlack,
                        CDib::kFloodFillSurface, static_cast<std::uint8_t>(k + 1));
    }
    fill.MergeFrom(&zones, kWhite);
}

} // namespace

bool CVarnoluxDoc::RefuseWhileMaskWork() {
    if (maskWork_ == 0)
        return false;
    AfxMessageBox(kBusyMessage, MB_ICONINFORMATION);
    return true;
}

imaging::DibSize CVarnoluxDoc::MaskSizeForSensor() {
    ComputeMaskScale();
    return MaskSizeForImage(CurrentSensorImageSize(*this));
}

void CVarnoluxDoc::BuildMaskBitmaps(int style, bool newMask) {
    CWaitCursor wait;
    const imaging::DibSize size = MaskSizeForSensor();
    const LinePen toolPen{TruncToInt(ToolTolerance * MaskScale), kBlack};
    const LinePen edgePen{TruncToInt(EdgeTolerance * MaskScale), kBlack};
    const LinePen fillPen{3, kWhite};
    struct Working {
        CDib*& dib;
        std::uint8_t background;
        LinePenRule rule;
        LinePen pen;
    };
    const Working working[] = {
        {ToolLineBitmap[style], kWhite, LinePenRule::ToolWidth, toolPen},
        {ToolFillBitmap[style], kBlack, LinePenRule::Plain, fillPen},
        {EdgeLineBitmap[style], kWhite, LinePenRule::EdgeWidth, edgePen},
    };
    for (const Working& w : working) {
        EnsureMaskBitmap(w.dib, size);
        w.dib->Fill(w.background);
        DrawBoundaryLines(*w.dib, w.rule, w.pen, 1.0);
    }
    // The scanner's fill lines are the tool's: same pen, same rule.
    CopyMask(ScannerFillBitmap[style], *ToolFillBitmap[style]);
    EnsureMaskBitmap(ZoneBitmap[style], size);
    ZoneBitmap[style]->Fill(0);

    MaskViewDirty[style] = 1;
    InvalidateMaskViews();
    MaskExists[style] = 1;
    MaskImageSensor[static_cast<std::size_t>(style)] = CurrentSensor;
    if (newMask) {
        ZoneSeeds2D[style].RemoveAll();
        ZoneSeeds3D[style].RemoveAll();
    }
    SetModifiedFlag(TRUE);
    MaskLinesEdited[style] = 0;
    ClearDefects();
}

void CVarnoluxDoc::ComposeMasks(int style) {
    CopyMask(ToolMask[style], *ToolFillBitmap[style]);
    ToolMask[style]->AndWith(ToolLineBitmap[style]);
    CopyMask(ScannerMask[style], *ScannerFillBitmap[style]);
    ScannerMask[style]->AndWith(EdgeLineBitmap[style]);
    ScannerMask[style]->ReplaceValue(255, 127);
}

void CVarnoluxDoc::FillZone(int style, int x, int y, int zone) {
    ToolFillBitmap[style]->FloodFill(x, y, kWhite, CDib::kFloodFillBorder, kWhite);
    ScannerFillBitmap[style]->FloodFill(x, y, kWhite, CDib::kFloodFillBorder, kWhite);
    ZoneBitmap[style]->MergeFrom(ToolFillBitmap[style], static_cast<std::uint8_t>(zone));
}

bool CVarnoluxDoc::AddZoneSeed(int maskX, int maskRow) {
    if (RefuseWhileMaskWork())
        return false;
    const int style = CurrentStyle;
    // The working bitmaps must be those a build made for the current sensor image: they are not kept
    // in the document's file, and a new sensor image size needs new ones.
    const imaging::DibSize size = MaskSizeForSensor();
    bool built = MaskExists[style] != 0;
    for (const CDib* dib :
         {ToolMask[style], ScannerMask[style], ToolFillBitmap[style], ScannerFillBitmap[style],
          ZoneBitmap[style], ToolLineBitmap[style], EdgeLineBitmap[style]})
        built = built && dib && dib->HasPixels() && dib->BitCount() == 8 && dib->GetDimensions() == size;
    if (!built) {
        AfxMessageBox(kWorkingBitmapsMissing, MB_ICONINFORMATION);
        return false;
    }
    // The zone is flood filled from the seed: one outside the image would fill nothing, and every
    // Regenerate would make a mask without that zone's tool area.
    const int y = ScannerMask[style]->Height() - maskRow;
    if (maskX < 0 || maskX >= size.cx || y < 0 || y >= size.cy) {
        AfxMessageBox("The zone seed lies outside the mask image.  This zone was not added.",
                      MB_ICONINFORMATION);
        return false;
    }
    const int zones = ZoneSeeds2D[style].GetSize() / 2;
    if (zones >= kMaxZones) {
        CString text;
        text.Format("A mask holds at most %d zones.  This zone was not added.\n\nClick on \"New Mask\" to "
                    "select the zones again.",
                    kMaxZones);
        AfxMessageBox(text, MB_ICONINFORMATION);
        return false;
    }

    const float seed2d[3] = {static_cast<float>(maskX), static_cast<float>(y), 0.0f};
    float seed3d[3];
    BitmapToCad(seed2d, seed3d);
    for (float v : seed3d)
        ZoneSeeds3D[style].Add(v);
    ZoneSeeds2D[style].Add(seed2d[0]);
    ZoneSeeds2D[style].Add(seed2d[1]);
    const int zone = ZoneSeeds3D[style].GetSize() / 3;

    FillZone(style, maskX, y, zone);
    MaskViewDirty[style] = 1;
    ComposeMasks(style);
    InvalidateMaskViews();
    Uncertify();
    MaskIsOld[style] = 1;
    return true;
}

void CVarnoluxDoc::RoundToolMaskCorners(int style) {
    CWaitCursor wait;
    if (ToolMask[style] != nullptr)
        ToolMask[style]->RoundCorners(TruncToInt(ToolRadius * MaskScale), RoundCornersProgress, this);
    MaskViewDirty[style] = 1;
    Uncertify();
    InvalidateMaskViews();
}

bool CVarnoluxDoc::OnNewMask() {
    if (RefuseWhileMaskWork())
        return false;
    {
        MaskWorkScope work(*this);
        BuildMaskBitmaps(CurrentStyle, true);
        ComposeMasks(CurrentStyle);
    }
    AfxMessageBox(kSelectRegionsHint, MB_ICONINFORMATION);
    Uncertify();
    RunDeferredScanMessages();
    return true;
}

bool CVarnoluxDoc::OnRegenerate() {
    if (RefuseWhileMaskWork())
        return false;
    const int style = CurrentStyle;
    if (MaskLinesEdited[style]) {
        AddToLog(kLinesEditedMessage, 1);
        AfxMessageBox(kLinesEditedMessage, MB_ICONQUESTION | MB_OK);
        return false;
    }
    {
        MaskWorkScope work(*this);
        CWaitCursor wait;
        BuildMaskBitmaps(style, false);
        {
            afx::ProgressWindow progress;
            const int count = ZoneSeeds2D[style].GetSize() / 2;
            const int filled = std::min(count, kMaxZones);
            FillZones(*ToolFillBitmap[style], *ZoneBitmap[style], ZoneSeeds2D[style], filled, progress);
            if (filled > 0)
                CopyMask(ScannerFillBitmap[style], *ToolFillBitmap[style]);
            if (count > filled) {
                CString line;
                line.Format("Only the first %d of %d zones were filled: a mask holds at most %d zones.",
                            filled, count, kMaxZones);
                AddToLog(line, 1);
            }
        }
        ComposeMasks(style);
        MaskViewDirty[style] = 1;
        InvalidateMaskViews();
        RoundToolMaskCorners(style);
        MaskIsOld[style] = 0;
        SetModifiedFlag(TRUE);
        Uncertify();
        ClearDefects();
    }
    AfxMessageBox(kClosestEdgeHint, MB_USERICON);
    RunDeferredScanMessages();
    return true;
}

bool CVarnoluxDoc::OnRoundCorners() {
    if (RefuseWhileMaskWork())
        return false;
    {
        MaskWorkScope work(*this);
        RoundToolMaskCorners(CurrentStyle);
    }
    RunDeferredScanMessages();
    return true;
}
