#include "kit/IwBSplineSurface.h"

#include <algorithm>

namespace {
constexpr int kSurfaceSegmentsPerSpan = 8;
}

IwVector3d IwSurface::EvaluatePoint(const IwVector2d& uv) const {
    IwVector3d point;
    Evaluate(uv, point, nullptr, nullptr);
    return point;
}

IwStatus IwSurface::EvaluateNormal(const IwVector2d& uv, IwVector3d& normal) const {
    IwExtent2d domain = GetNaturalUVDomain();
    IwVector2d at = uv;
    IwVector2d centre((domain.GetMin().x + domain.GetMax().x) * 0.5,
                      (domain.GetMin().y + domain.GetMax().y) * 0.5);
    // At a collapsed edge (a pole) du x dv vanishes: step towards the domain centre until it does not.
    for (int attempt = 0; attempt < 8; ++attempt) {
        IwVector3d point, du, dv;
        Evaluate(at, point, &du, &dv);
        IwVector3d n = du.Cross(dv);
        if (n.Unitize() == IW_SUCCESS) {
            normal = n;
            return IW_SUCCESS;
        }
        at = at + (centre - at) * 1e-3 * (1 << attempt);
    }
    return IW_ERR_GENERAL;
}

IwBSplineSurface::IwBSplineSurface(IwContext& context, IwNurbsSurfaceStore store)
    : IwSurface(context), m_store(std::move(store)) {}

IwStatus IwBSplineSurface::CreateFromStore(IwContext& context, IwNurbsSurfaceStore store,
                                           IwBSplineSurface*& surface) {
    std::string why;
    IwStatus status = store.Validate(&why);
    if (status != IW_SUCCESS) {
        iwos_ErrorMessage(status, __FILE__, __LINE__, ("Invalid NURBS surface: " + why).c_str());
        return status;
    }
    surface = new (context) IwBSplineSurface(context, std::move(store));
    return IW_SUCCESS;
}

IwExtent2d IwBSplineSurface::GetNaturalUVDomain() const {
    return {m_store.knotsU[m_store.degreeU], m_store.knotsV[m_store.degreeV],
            m_store.knotsU[m_store.lastIndexU + 1], m_store.knotsV[m_store.lastIndexV + 1]};
}

IwStatus IwBSplineSurface::Evaluate(const IwVector2d& uvIn, IwVector3d& point, IwVector3d* du,
                                    IwVector3d* dv) const {
    const int nu = m_store.lastIndexU, nv = m_store.lastIndexV;
    const int pu = m_store.degreeU, pv = m_store.degreeV;
    IwExtent2d domain = GetNaturalUVDomain();
    double u = std::clamp(uvIn.x, domain.GetMin().x, domain.GetMax().x);
    double v = std::clamp(uvIn.y, domain.GetMin().y, domain.GetMax().y);
    const int nd = (du != nullptr || dv != nullptr) ? 1 : 0;
    int spanU = iwnurbs::FindSpan(nu, pu, u, m_store.knotsU.data());
    int spanV = iwnurbs::FindSpan(nv, pv, v, m_store.knotsV.data());
    std::vector<double> Nu(static_cast<size_t>(nd + 1) * (pu + 1)),
        Nv(static_cast<size_t>(nd + 1) * (pv + 1));
    iwnurbs::BasisDerivatives(spanU, u, pu, nd, m_store.knotsU.data(), Nu.data());
    iwnurbs::BasisDerivatives(spanV, v, pv, nd, m_store.knotsV.data(), Nv.data());
    const bool rational = m_store.IsRational();
    IwVector3d A, Au, Av;
    double w = 0.0, wu = 0.0, wv = 0.0;
    for (int i = 0; i <= pu; ++i) {
        for (int j = 0; j <= pv; ++j) {
            const IwPoint4d& cp = m_store.At(spanU - pu + i, spanV - pv + j);
            double weight = rational ? cp.w : 1.0;
            IwVector3d P(cp.x * weight, cp.y * weight, cp.z * weight);
            double b = Nu[i] * Nv[j];
            A += P * b;
            w += weight * b;
            if (nd) {
                double bu = Nu[(pu + 1) + i] * Nv[j];
                double bv = Nu[i] * Nv[(pv + 1) + j];
                Au += P * bu;
                Av += P * bv;
                wu += weight * bu;
                wv += weight * bv;
            }
        }
    }
    point = A / w;
    if (du != nullptr) {
        *du = (Au - point * wu) / w;
    }
    if (dv != nullptr) {
        *dv = (Av - point * wv) / w;
    }
    return IW_SUCCESS;
}

void IwBSplineSurface::GetSampleParameters(int direction, const IwExtent1d& range,
                                           std::vector<double>& params) const {
    const bool isU = direction == 0;
    const int degree = isU ? m_store.degreeU : m_store.degreeV;
    const bool straight = degree == 1 && !m_store.IsRational();
    iwnurbs::SampleParameters(isU ? m_store.knotsU : m_store.knotsV,
                              isU ? m_store.lastIndexU : m_store.lastIndexV, degree,
                              straight ? 1 : kSurfaceSegmentsPerSpan, range.GetMin(), range.GetMax(), params);
}

void IwBSplineSurface::CalculateBoundingBox(IwExtent3d& box) const {
    double lo[3], hi[3];
    iwnurbs::EnclosingBox(m_store, lo, hi);
    box.SetMinMax({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
}

IwSurface* IwBSplineSurface::Clone(IwContext& context) const {
    auto* copy = new (context) IwBSplineSurface(context, m_store);
    for (IwAttribute* attribute : GetAttributes()) {
        copy->AddAttribute(attribute);
    }
    return copy;
}
