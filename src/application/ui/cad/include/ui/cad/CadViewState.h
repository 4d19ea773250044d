#pragma once
// The CAD view's viewing state: what the view turns, pans and zooms, mirrored in the document's stored
// CAD view block so that it travels with the document and the next CAD view starts from it.

class CVarnoluxDoc;

namespace ui::cad {

// Zoom factors stay within these bounds, so the projection never divides by zero or flips.
inline constexpr float kMinZoom = 1.0e-6f;
inline constexpr float kMaxZoom = 1.0e6f;

struct CadViewState {
    double angles[3] = {0.0, 0.0, 0.0}; // degrees about the x, y and z axes
    float distance = 100.0f;            // translation of the turned scene along -z
    float panX = 0.0f;
    float panY = 0.0f;
    float screenCentreX = 0.0f;
    float screenWidth = 5.0f;
    float screenCentreY = 0.0f;
    float screenHeight = 5.0f;
    float depth = 20000.0f; // half-depth of the orthographic volume
    int topologyMode = 0;   // kit topology drawing: 0 boundaries, 3 interior mesh, 4 normals
    int shadedMode = 2;     // kit shaded mode: 0 polygons, 1 shaded, 2 patches
    int surfaceMode = 2;    // kit surface drawing: 0 base, 2 trimmed
    double centre[3] = {0.0, 0.0, 0.0};
    float zoom = 0.258f; // twice the screen pixels per scene unit
    int quality = 0;

    // Copies the document's stored block; a stored zoom that is not a positive finite number is
    // brought into the zoom bounds.
    void LoadFrom(const CVarnoluxDoc& doc);
    void StoreTo(CVarnoluxDoc& doc) const;
};

// zoom brought into [kMinZoom, kMaxZoom]; NaN becomes 1.
float ClampZoom(double zoom);
// zoom after a wheel turn of delta (120 per notch, signed): 1.1 to the power of the notches.
float ZoomByWheel(float zoom, int delta);

} // namespace ui::cad
