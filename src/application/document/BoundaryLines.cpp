// The current style's boundary lines on the mask bitmaps: projection, drawing, picking, states and
// the lines' own tolerances.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"
#include "geometry/OctPrimitives.h"
#include "imaging/PolylineRaster.h"

#include <vector>

using namespace document;

namespace {

// Where each line's points start in the style's point array (3 floats a point), and one past the end.
std::vector<int> LineStarts(const CArray<std::int32_t, std::int32_t>& counts) {
    std::vector<int> starts(static_cast<std::size_t>(counts.GetSize()) + 1, 0);
    for (int i = 0; i < counts.GetSize(); ++i)
        starts[static_cast<std::size_t>(i) + 1] = starts[static_cast<std::size_t>(i)] + 3 * counts[i];
    return starts;
}

// Every line in state from goes to state to; true when one did.
bool ReplaceStates(CArray<std::int32_t, std::int32_t>& states, std::int32_t from, std::int32_t to) {
    bool any = false;
    for (std::int32_t& state : states)
        if (state == from) {
            state = to;
            any = true;
        }
    return any;
}

bool InToleranceRange(int value) {
    return value >= kMinLineTolerance && value <= kMaxTolerance;
}

void ShowRangeRefusal(const char* what, int value) {
    CString text;
    text.Format("%s tolerance %d is outside %d to %d.\nPlease try again.", what, value, kMinLineTolerance,
                kMaxTolerance);
    AfxMessageBox(text, MB_ICONINFORMATION);
}

} // namespace

std::vector<imaging::DibPoint> CVarnoluxDoc::ProjectBoundaryLine(int style, int line, double zoom) {
    std::vector<imaging::DibPoint> out;
    const CArray<std::int32_t, std::int32_t>& counts = PointsPerLine[style];
    if (line < 0 || line >= counts.GetSize())
        return out;
    int start = 0;
    for (int i = 0; i < line; ++i)
        start += 3 * counts[i];
    const CArray<float, float>& points = BoundaryPoints[style];
    const int count = counts[line];
    if (count <= 0 || start + 3 * count > points.GetSize())
        return out;
    out.reserve(static_cast<std::size_t>(count));
    const double factor = zoom * MaskScale;
    for (int k = 0; k < count; ++k) {
        float image[3];
        CadToBitmap(points.GetData() + start + 3 * k, image);
        out.push_back({TruncToInt(image[0] * factor), TruncToInt(image[1] * factor)});
    }
    return out;
}

void CVarnoluxDoc::DrawBoundaryLines(CDib& target, LinePenRule rule, LinePen pen, double zoom) {
    const int style = CurrentStyle;
    const int lines = PointsPerLine[style].GetSize();
    for (int i = 0; i < lines; ++i) {
        const std::int32_t state = LineStates[style][i];
        if (state == kLineDeleted)
            continue;
        LinePen linePen = pen;
        switch (rule) {
        case LinePenRule::Plain:
            if (state == kLineSelected)
                linePen = {3, 255};
            break;
        case LinePenRule::EdgeWidth:
            if (LineEdgeTolerances[style][i] != -1)
                linePen = {TruncToInt(LineEdgeTolerances[style][i] * MaskScale), 0};
            break;
        case LinePenRule::ToolWidth:
            if (LineToolTolerances[style][i] != -1)
                linePen = {TruncToInt(LineToolTolerances[style][i] * MaskScale), 0};
            break;
        case LinePenRule::Erase:
            linePen = {3, 0};
            break;
        }
        const std::vector<imaging::DibPoint> points = ProjectBoundaryLine(style, i, zoom);
        imaging::DrawPolyline(target, points.data(), points.size(), linePen.width, linePen.value);
    }
}

bool CVarnoluxDoc::PickBoundaryLines(int maskX, int maskRow) {
    const int style = CurrentStyle;
    CArray<std::int32_t, std::int32_t>& states = LineStates[style];
    ReplaceStates(states, kLineSelected, kLineNormal);

    const double height = ToolMask[style] ? ToolMask[style]->Height() : 0;
    const IwVector3d pick(maskX, maskRow, 0.0);
    const CArray<float, float>& points = BoundaryPoints[style];
    const std::vector<int> starts = LineStarts(PointsPerLine[style]);
    auto maskPoint = [&](int at) {
        float image[3];
        CadToBitmap(points.GetData() + at, image);
        return IwVector3d(image[0] * MaskScale, height - image[1] * MaskScale, 0.0);
    };
    bool near = false;
    bool selected = false;
    for (int i = 0; i < states.GetSize(); ++i) {
        const int begin = starts[static_cast<std::size_t>(i)];
        const int end = std::min(starts[static_cast<std::size_t>(i) + 1], points.GetSize());
        if (end - begin < 6)
            continue;
        IwVector3d a = maskPoint(begin);
        for (int at = begin + 3; at + 3 <= end; at += 3) {
            const IwVector3d b = maskPoint(at);
            if (PointToSegmentDistance(pick, a, b) < kLinePickDistance) {
                near = true;
                if (states[i] == kLineNormal) {
                    states[i] = kLineSelected;
                    selected = true;
                }
            }
            a = b;
        }
    }
    if (near) {
        MaskViewDirty[style] = 1;
        InvalidateMaskViews();
    }
    return selected;
}

int CVarnoluxDoc::CountLines(std::int32_t state) const {
    int n = 0;
    for (std::int32_t s : LineStates[CurrentStyle])
        n += s == state ? 1 : 0;
    return n;
}

void CVarnoluxDoc::LinesChanged(int style) {
    MaskIsOld[style] = 1;
    MaskLinesEdited[style] = 1;
    MaskViewDirty[style] = 1;
    Uncertify();
    SetModifiedFlag(TRUE);
    InvalidateMaskViews();
}

void CVarnoluxDoc::DeleteSelectedLines() {
    if (!RefuseWhileMaskWork() && ReplaceStates(LineStates[CurrentStyle], kLineSelected, kLineDeleted))
        LinesChanged(CurrentStyle);
}

void CVarnoluxDoc::RestoreDeletedLines() {
    if (!RefuseWhileMaskWork() && ReplaceStates(LineStates[CurrentStyle], kLineDeleted, kLineNormal))
        LinesChanged(CurrentStyle);
}

void CVarnoluxDoc::SelectedLineTolerances(int& edge, int& tool) const {
    const int style = CurrentStyle;
    edge = tool = -1;
    for (int i = LineStates[style].GetSize() - 1; i >= 0; --i)
        if (LineStates[style][i] == kLineSelected) {
            edge = LineEdgeTolerances[style][i];
            tool = LineToolTolerances[style][i];
            return;
        }
}

bool CVarnoluxDoc::SetSelectedLineTolerances(int edge, int tool) {
    SetModifiedFlag(TRUE);
    if (RefuseWhileMaskWork())
        return false;
    bool refused = false;
    const std::pair<int, int> checks[] = {{edge, EdgeTolerance}, {tool, ToolTolerance}};
    for (const auto& [value, global] : checks)
        if (value > global) {
            CString text;
            text.Format("%d > %d \nYou are not allowd to increase the tolerance value.\nPlease try again.",
                        value, global);
            AfxMessageBox(text, MB_ICONINFORMATION);
            refused = true;
        }
    if (!refused && !InToleranceRange(edge)) {
        ShowRangeRefusal("Scanner", edge);
        refused = true;
    }
    if (!refused && !InToleranceRange(tool)) {
        ShowRangeRefusal("Tool", tool);
        refused = true;
    }
    if (refused)
        return false;
    const int style = CurrentStyle;
    for (int i = 0; i < LineStates[style].GetSize(); ++i)
        if (LineStates[style][i] == kLineSelected) {
            LineEdgeTolerances[style][i] = edge;
            LineToolTolerances[style][i] = tool;
        }
    MaskIsOld[style] = 1;
    Uncertify();
    return true;
}

void CVarnoluxDoc::OverrideFields(int& edge, int& tool) const {
    const int style = CurrentStyle;
    edge = tool = -1;
    for (int i = 0; i < LineStates[style].GetSize(); ++i) {
        if (LineStates[style][i] != kLineSelected)
            continue;
        if (LineEdgeTolerances[style][i] != -1)
            edge = LineEdgeTolerances[style][i];
        if (LineToolTolerances[style][i] != -1)
            tool = LineToolTolerances[style][i];
    }
}

bool CVarnoluxDoc::ApplyPropertyOverrides(int edge, int tool) {
    if (!InToleranceRange(edge) || !InToleranceRange(tool) || RefuseWhileMaskWork())
        return false;
    const int style = CurrentStyle;
    bool changed = false;
    bool any = false;
    for (int i = 0; i < LineStates[style].GetSize(); ++i) {
        if (LineStates[style][i] != kLineSelected)
            continue;
        any = true;
        changed = changed || LineEdgeTolerances[style][i] != edge || LineToolTolerances[style][i] != tool;
        LineEdgeTolerances[style][i] = edge;
        LineToolTolerances[style][i] = tool;
        LineStates[style][i] = kLineNormal;
    }
    if (any)
        MaskIsOld[style] = 1;
    // A changed width changes the mask that a certified calibration was checked with.
    if (changed)
        Uncertify();
    MaskViewDirty[style] = 1;
    InvalidateMaskViews();
    return true;
}
