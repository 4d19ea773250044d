#include "kit/IwBSplineSurface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSurfaceSegmentsPerSpan = 8;
// A span of degree 1 is straight along its direction, but where the surface is not flat the straight lines
// in its parameter plane that a trim cuts across it are not: such spans are divided less finely than curved
// ones.
constexpr int kBentLinearSegmentsPerSpan = 4;

// Whether all control points lie in one plane.
bool ControlPointsFlat(const IwNurbsSurfaceStore& store) {
    const std::vector<IwPoint4d>& points = store.controlPoints;
    auto at = [&](size_t i) { return IwVector3d(points[i].x, points[i].y, points[i].z); };
    const IwVector3d origin = at(0);
    size_t far = 0;
    double farthest = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        double d = at(i).DistanceBetween(origin);
        if (d > farthest) {
            farthest = d;
            far = i;
        }
    }
    if (farthest == 0.0) {
        return true;
    }
    const IwVector3d axis = (at(far) - origin) / farthest;
    IwVector3d normal;
    double widest = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        IwVector3d n = axis.Cross(at(i) - origin);
        if (n.Length() > widest) {
            widest = n.Length();
            normal = n;
        }
    }
    if (widest <= 1e-12 * farthest) {
        return true;
    }
    normal = normal / widest;
    for (size_t i = 1; i < points.size(); ++i) {
        if (std::abs(normal.Dot(at(i) - origin)) > 1e-9 * farthest) {
            return false;
        }
    }
    return true;
}

// The point over spans (spanU, spanV) from the basis functions' values there; the sums run in the same
// order as the derivatives' in Evaluate.
IwVector3d PointFromBasis(const IwNurbsSurfaceStore& store, int spanU, int spanV, const double* Nu,
                          const double* Nv) {
    const int pu = store.degreeU, pv = store.degreeV;
    const bool rational = store.IsRational();
    IwVector3d A;
    double w = 0.0;
    for (int i = 0; i <= pu; ++i) {
        for (int j = 0; j <= pv; ++j) {
            const IwPoint4d& cp = store.At(spanU - pu + i, spanV - pv + j);
            double weight = rational ? cp.w : 1.0;
            IwVector3d P(cp.x * weight, cp.y * weight, cp.z * weight);
            double b = Nu[i] * Nv[j];
            A += P * b;
            w += weight * b;
        }
    }
    return A / w;
}

} // namespace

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
    : IwSurface(context), m_store(std::move(store)), m_flat(ControlPointsFlat(m_store)) {}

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
    double Nu[2 * (IW_MAX_DEGREE + 1)], Nv[2 * (IW_MAX_DEGREE + 1)];
    iwnurbs::BasisDerivatives(spanU, u, pu, nd, m_store.knotsU.data(), Nu);
    iwnurbs::BasisDerivatives(spanV, v, pv, nd, m_store.knotsV.data(), Nv);
    if (!nd) {
        point = PointFromBasis(m_store, spanU, spanV, Nu, Nv);
        return IW_SUCCESS;
    }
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
            double bu = Nu[(pu + 1) + i] * Nv[j];
            double bv = Nu[i] * Nv[(pv + 1) + j];
            Au += P * bu;
            Av += P * bv;
            wu += weight * bu;
            wv += weight * bv;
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
    int segments = kSurfaceSegmentsPerSpan;
    if (degree == 1 && !m_store.IsRational()) {
        segments = m_flat ? 1 : kBentLinearSegmentsPerSpan;
    }
    iwnurbs::SampleParameters(isU ? m_store.knotsU : m_store.knotsV,
                              isU ? m_store.lastIndexU : m_store.lastIndexV, degree, segments, range.GetMin(),
                              range.GetMax(), params);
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

IwBSplineGrid::IwBSplineGrid(const IwBSplineSurface& surface, const std::vector<double>& us,
                             const std::vector<double>& vs)
    : m_store(surface.GetStore()) {
    const IwExtent2d domain = surface.GetNaturalUVDomain();
    m_u =
        Lines(us, domain.GetMin().x, domain.GetMax().x, m_store.lastIndexU, m_store.degreeU, m_store.knotsU);
    m_v =
        Lines(vs, domain.GetMin().y, domain.GetMax().y, m_store.lastIndexV, m_store.degreeV, m_store.knotsV);
}

std::vector<IwBSplineGrid::Line> IwBSplineGrid::Lines(const std::vector<double>& ts, double lo, double hi,
                                                      int n, int p, const std::vector<double>& knots) {
    std::vector<Line> lines(ts.size());
    for (size_t i = 0; i < ts.size(); ++i) {
        const double t = std::clamp(ts[i], lo, hi);
        lines[i].span = iwnurbs::FindSpan(n, p, t, knots.data());
        iwnurbs::BasisDerivatives(lines[i].span, t, p, 0, knots.data(), lines[i].basis);
    }
    return lines;
}

IwVector3d IwBSplineGrid::Point(size_t i, size_t j) const {
    return PointFromBasis(m_store, m_u[i].span, m_v[j].span, m_u[i].basis, m_v[j].basis);
}
