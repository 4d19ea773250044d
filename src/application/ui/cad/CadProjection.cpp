#include "ui/cad/CadProjection.h"

#include "kit/IwExtent.h"

#include <algorithm>
#include <cmath>

namespace ui::cad {

namespace {

constexpr double kPi = 3.141592653589793;

// out = a x b, both column-major.
void Multiply(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// Rotation by degrees about axis 0 (x), 1 (y) or 2 (z), counter-clockwise by the right-hand rule.
void Rotation(int axis, double degrees, double m[16]) {
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    std::fill(m, m + 16, 0.0);
    m[15] = 1.0;
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    m[axis * 4 + axis] = 1.0;
    m[i * 4 + i] = c;
    m[j * 4 + j] = c;
    m[i * 4 + j] = s;  // column i, row j
    m[j * 4 + i] = -s; // column j, row i
}

} // namespace

ClientRect GrownClientRect(int width, int height) {
    return {-1, -1, std::max(width, 0) + 1, std::max(height, 0) + 1};
}

OrthoBox ProjectionFor(CadViewState& state, const ClientRect& rect) {
    state.screenCentreX = (rect.left + rect.right) / 2.0f;
    state.screenCentreY = (rect.top + rect.bottom) / 2.0f;
    state.screenWidth = static_cast<float>(rect.Width());
    state.screenHeight = static_cast<float>(rect.Height());
    state.zoom = ClampZoom(state.zoom);
    const double halfWidth = state.screenWidth / state.zoom;
    const double halfHeight = state.screenHeight / state.zoom;
    return {-halfWidth - state.panX, halfWidth - state.panX, -halfHeight + state.panY,
            halfHeight + state.panY, -state.depth,           state.depth};
}

void ModelViewMatrix(const CadViewState& state, double matrix[16]) {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -state.centre[0], -state.centre[1], -state.centre[2],
                    1};
    for (int axis = 0; axis < 3; ++axis) {
        double r[16];
        Rotation(axis, state.angles[axis], r);
        double turned[16];
        Multiply(r, m, turned);
        std::copy(turned, turned + 16, m);
    }
    m[14] -= state.distance;
    std::copy(m, m + 16, matrix);
}

void FitView(CadViewState& state, const ClientRect& rect, const IwExtent3d* extent) {
    state.screenCentreX = (rect.left + rect.right) / 2.0f;
    state.screenCentreY = (rect.top + rect.bottom) / 2.0f;
    state.panX = 0.0f;
    state.panY = 0.0f;
    state.zoom = 1.0f;
    if (!extent || extent->IsEmpty())
        return;
    const IwVector3d mid = (extent->GetMax() + extent->GetMin()) * 0.5;
    for (int i = 0; i < 3; ++i)
        state.centre[i] = mid[i];
    const IwVector3d span = extent->GetMax() - extent->GetMin();
    const double size = std::max({span.x, span.y, span.z});
    const int w = std::min(rect.Width(), rect.Height());
    // A single point or coincident points leave nothing to scale by: zoom stays 1.
    if (size > 0.0 && std::isfinite(size) && w > 0)
        state.zoom = ClampZoom(w / size);
}

} // namespace ui::cad
