#include "ui/cad/CadViewState.h"

#include "document/VarnoluxDoc.h"

#include <cmath>

namespace ui::cad {

float ClampZoom(double zoom) {
    if (std::isnan(zoom))
        return 1.0f;
    if (zoom < kMinZoom)
        return kMinZoom;
    if (zoom > kMaxZoom)
        return kMaxZoom;
    return static_cast<float>(zoom);
}

float ZoomByWheel(float zoom, int delta) {
    return ClampZoom(zoom * std::pow(1.1, delta / 120.0));
}

void CadViewState::LoadFrom(const CVarnoluxDoc& doc) {
    depth = doc.CadViewDepth;
    for (int i = 0; i < 3; ++i) {
        angles[i] = doc.CadViewRotation[i];
        centre[i] = doc.CadViewCentre[i];
    }
    distance = doc.CadViewDistance;
    panX = doc.CadViewPanX;
    panY = doc.CadViewPanY;
    screenCentreX = doc.CadViewport[0];
    screenWidth = doc.CadViewport[1];
    screenCentreY = doc.CadViewport[2];
    screenHeight = doc.CadViewport[3];
    topologyMode = doc.CadTopologyMode;
    shadedMode = doc.CadShadedMode;
    surfaceMode = doc.CadSurfaceMode;
    zoom = ClampZoom(doc.CadViewZoom);
    quality = doc.CadViewQuality;
}

void CadViewState::StoreTo(CVarnoluxDoc& doc) const {
    doc.CadViewDepth = depth;
    for (int i = 0; i < 3; ++i) {
        doc.CadViewRotation[i] = angles[i];
        doc.CadViewCentre[i] = centre[i];
    }
    doc.CadViewDistance = distance;
    doc.CadViewPanX = panX;
    doc.CadViewPanY = panY;
    doc.CadViewport[0] = screenCentreX;
    doc.CadViewport[1] = screenWidth;
    doc.CadViewport[2] = screenCentreY;
    doc.CadViewport[3] = screenHeight;
    doc.CadTopologyMode = topologyMode;
    doc.CadShadedMode = shadedMode;
    doc.CadSurfaceMode = surfaceMode;
    doc.CadViewZoom = zoom;
    doc.CadViewQuality = quality;
}

} // namespace ui::cad
