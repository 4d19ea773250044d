#include "kit/IwBSplineCurve.h"
#include "kit/IwCacheMgrBrep.h"

#include <algorithm>

namespace {
constexpr int kCurveSegmentsPerSpan = 16;
}

IwVector3d IwCurve::EvaluatePoint(double t) const {
    IwVector3d value;
    Evaluate(t, 0, &value);
    return value;
}

IwBSplineCurve::IwBSplineCurve(IwContext& context, IwNurbsCurveStore store, int dimension)
    : IwCurve(context), m_store(std::move(store)), m_dimension(dimension == 2 ? 2 : 3) {}

IwStatus IwBSplineCurve::CreateFromStore(IwContext& context, IwNurbsCurveStore store,
                                         IwBSplineCurve*& curve) {
    std::string why;
    IwStatus status = store.Validate(&why);
    if (status != IW_SUCCESS) {
        iwos_ErrorMessage(status, __FILE__, __LINE__, ("Invalid NURBS curve: " + why).c_str());
        return status;
    }
    int dimension = store.Is3d() ? 3 : 2;
    curve = new (context) IwBSplineCurve(context, std::move(store), dimension);
    return IW_SUCCESS;
}

IwExtent1d IwBSplineCurve::GetNaturalInterval() const {
    return {m_store.knots[m_store.degree], m_store.knots[m_store.lastIndex + 1]};
}

IwStatus IwBSplineCurve::Evaluate(double t, int derivatives, IwVector3d* values) const {
    if (values == nullptr || derivatives < 0 || derivatives > 2) {
        return IW_ERR_GENERAL;
    }
    const int n = m_store.lastIndex;
    const int p = m_store.degree;
    const double* U = m_store.knots.data();
    IwExtent1d domain = GetNaturalInterval();
    t = std::clamp(t, domain.GetMin(), domain.GetMax());
    const int nd = std::min(derivatives, p);
    int span = iwnurbs::FindSpan(n, p, t, U);
    double ders[3 * (IW_MAX_DEGREE + 1)];
    iwnurbs::BasisDerivatives(span, t, p, nd, U, ders);
    const bool rational = m_store.IsRational();
    const bool is3d = m_store.Is3d();
    // Homogeneous derivatives A(k) and w(k).
    IwVector3d A[3];
    double w[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k <= nd; ++k) {
        for (int j = 0; j <= p; ++j) {
            const IwPoint4d& cp = m_store.controlPoints[span - p + j];
            double weight = rational ? cp.w : 1.0;
            double basis = ders[k * (p + 1) + j];
            A[k] += IwVector3d(cp.x, cp.y, is3d ? cp.z : 0.0) * (basis * weight);
            w[k] += basis * weight;
        }
    }
    IwVector3d C[3];
    C[0] = A[0] / w[0];
    if (nd >= 1) {
        C[1] = (A[1] - C[0] * w[1]) / w[0];
    }
    if (nd >= 2) {
        C[2] = (A[2] - C[1] * (2.0 * w[1]) - C[0] * w[2]) / w[0];
    }
    for (int k = 0; k <= derivatives; ++k) {
        values[k] = C[k];
    }
    return IW_SUCCESS;
}

void IwBSplineCurve::Tessellate(const IwExtent1d& interval, std::vector<IwVector3d>& points) const {
    IwCacheMgrBrep* cache = IwCacheMgrBrep::GetCurrent();
    if (cache != nullptr && cache->FindCurvePolyline(GetSerial(), interval, points)) {
        return;
    }
    const bool straight = m_store.degree == 1 && !m_store.IsRational();
    std::vector<double> params;
    iwnurbs::SampleParameters(m_store.knots, m_store.lastIndex, m_store.degree,
                              straight ? 1 : kCurveSegmentsPerSpan, interval.GetMin(), interval.GetMax(),
                              params);
    points.clear();
    points.reserve(params.size());
    for (double t : params) {
        points.push_back(EvaluatePoint(t));
    }
    if (cache != nullptr) {
        cache->StoreCurvePolyline(GetSerial(), interval, points);
    }
}

void IwBSplineCurve::CalculateBoundingBox(IwExtent3d& box) const {
    double lo[3], hi[3];
    iwnurbs::EnclosingBox(m_store, lo, hi);
    box.SetMinMax({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
}

IwCurve* IwBSplineCurve::Clone(IwContext& context) const {
    auto* copy = new (context) IwBSplineCurve(context, m_store, m_dimension);
    for (IwAttribute* attribute : GetAttributes()) {
        copy->AddAttribute(attribute);
    }
    return copy;
}
