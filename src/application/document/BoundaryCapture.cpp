// Boundary lines taken from the geometry kit's drawing of the current style's CAD data.
#include "document/VarnoluxDoc.h"

#include "kit/IwBrep.h"
#include "kit/IwCurve.h"
#include "kit/IwGfx.h"
#include "kit/IwGfxOpenGL.h"
#include "kit/IwSurface.h"

CVarnoluxDoc* BoundaryCaptureDocument = nullptr;

void BoundaryPolylineCallback(double* points, long count) {
    if (BoundaryCaptureDocument)
        BoundaryCaptureDocument->AddBoundaryPolyline(points, static_cast<int>(count));
}

namespace {

// Sets the drawing colour where the shaded mode draws in colour and OpenGL output is on.
void SetColour(int shadedMode, double red, double green, double blue) {
    if (shadedMode >= 0 && shadedMode <= 2 && iwgfx_GetOpenGLOutput())
        iwgl_SetColourAndWidth(red, green, blue, 1.0f);
}

} // namespace

void CVarnoluxDoc::AddBoundaryPolyline(double* points, int count) {
    if (count < 0)
        return;
    const int style = CurrentStyle;
    CArray<float, float>& target = BoundaryPoints[style];
    for (int i = 0; i < 3 * count; ++i)
        target.Add(static_cast<float>(points[i]));
    PointsPerLine[style].Add(count);
    LineStates[style].Add(document::kLineNormal);
    LineEdgeTolerances[style].Add(-1);
    LineToolTolerances[style].Add(-1);
    BoundaryLinesChanged();
}

void CVarnoluxDoc::CaptureBoundaryLines() {
    iwgfx_SetDrawPolyLineCallBack(BoundaryPolylineCallback);
    BoundaryCaptureDocument = this;
    const int style = CurrentStyle;
    const int mode = CadShadedMode;
    for (void* brep : BrepDataBreps[style]) {
        SetColour(mode, 1.0, 1.0, 0.0);
        static_cast<const IwBrep*>(brep)->Draw();
    }
    SetColour(mode, 1.0, 0.5, 0.5);
    for (int i = 0; i < CadCurves[style].GetSize(); ++i) {
        const IwCurve* curve = CadCurves[style][i];
        curve->DrawWDeriv(curve->GetNaturalInterval(), 0);
    }
    for (int i = 0; i < CadSurfaces[style].GetSize(); ++i)
        CadSurfaces[style][i]->Draw();
    SetColour(mode, 1.0, 1.0, 0.0);
    for (int i = 0; i < CadBreps[style].GetSize(); ++i)
        CadBreps[style][i]->Draw();
    BoundaryCaptureDocument = nullptr;
}
