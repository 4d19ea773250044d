#include "kit/IwBrepData.h"

IwBrepData::IwBrepData(IwContext& context, int manifold) : IwObject(context), m_lManifold(manifold) {}

IwBrepData::~IwBrepData() {
    if (m_bNotOwning) {
        return;
    }
    DeleteAll(m_uvCurves);
    DeleteAll(m_curves3d);
    DeleteAll(m_surfaces);
}
