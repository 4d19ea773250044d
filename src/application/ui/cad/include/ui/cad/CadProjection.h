#pragma once
// The CAD view's projection: the orthographic window from the viewing state and the client rectangle,
// the model-view transform, and the fit of an extent into the view.

#include "ui/cad/CadViewState.h"

class IwExtent3d;

namespace ui::cad {

// Device pixels; the CAD view keeps the client rectangle grown by 1 pixel on every side.
struct ClientRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The client rectangle of a width x height viewport, grown by 1 pixel on every side.
ClientRect GrownClientRect(int width, int height);

struct OrthoBox {
    double left, right, bottom, top, nearZ, farZ;
};

// Records the rectangle's centre and size in the state and returns the orthographic window: half-width
// screenWidth / zoom, moved by the pan, depth +-depth. One pixel spans 2 / zoom scene units.
OrthoBox ProjectionFor(CadViewState& state, const ClientRect& rect);

// Column-major 4 x 4 model-view matrix: p is shown at Rz Ry Rx (p - centre) - distance z.
void ModelViewMatrix(const CadViewState& state, double matrix[16]);

// View Full: centre and size of the rectangle, pan reset, zoom 1; with an extent that is not empty the
// centre moves to its middle and, when its largest span is above zero, zoom = the smaller side of the
// rectangle over that span.
void FitView(CadViewState& state, const ClientRect& rect, const IwExtent3d* extent);

} // namespace ui::cad
