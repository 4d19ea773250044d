#include "kit/IwBrepData.h"

IwBrepData::IwBrepData(IwContext& context, int manifold) : IwObject(context), m_lManifold(manifold) {}

IwBrepData::~IwBrepData() {
    if (m_bNotOwning) {
        return;
    }
    for (IwCurve* curve : m_uvCurves) {
        delete curve;
    }
    for (IwCurve* curve : m_curves3d) {
        delete curve;
    }
    for (IwSurface* surface : m_surfaces) {
        delete surface;
    }
}
