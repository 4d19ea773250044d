#include "IwOcctFaceParameters.h"

#include <Adaptor2d_Curve2d.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2dConvert_ApproxCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>

#include <algorithm>
#include <cmath>

namespace {

Handle(Geom2d_BSplineCurve) ToBSpline2d(const Handle(Geom2d_Curve) & curve, double first, double last) {
    Handle(Geom2d_BSplineCurve) bs = Handle(Geom2d_BSplineCurve)::DownCast(curve);
    if (!bs.IsNull() && std::abs(bs->FirstParameter() - first) < Precision::PConfusion() &&
        std::abs(bs->LastParameter() - last) < Precision::PConfusion()) {
        return bs;
    }
    Handle(Geom2d_TrimmedCurve) trimmed = new Geom2d_TrimmedCurve(curve, first, last);
    try {
        return Geom2dConvert::CurveToBSplineCurve(trimmed);
    } catch (const Standard_Failure&) {
        Geom2dConvert_ApproxCurve approx(trimmed, 1e-7, GeomAbs_C2, 100, 9);
        return approx.HasResult() ? approx.Curve() : Handle(Geom2d_BSplineCurve)();
    }
}

// A face's curve on its surface carried through the maps onto the converted surface, for approximation.
class MappedCurve2d : public Adaptor2d_Curve2d {
public:
    MappedCurve2d(const IwOcctFaceParameters& parameters, const Handle(Geom2d_Curve) & curve, double first,
                  double last)
        : m_parameters(parameters), m_curve(curve, first, last) {}

    double FirstParameter() const override { return m_curve.FirstParameter(); }
    double LastParameter() const override { return m_curve.LastParameter(); }
    // The maps are C1 across the converted surface's knots.
    GeomAbs_Shape Continuity() const override { return std::min(m_curve.Continuity(), GeomAbs_C1); }
    int NbIntervals(GeomAbs_Shape shape) const override {
        return m_curve.NbIntervals(std::min(shape, GeomAbs_C1));
    }
    void Intervals(TColStd_Array1OfReal& bounds, GeomAbs_Shape shape) const override {
        m_curve.Intervals(bounds, std::min(shape, GeomAbs_C1));
    }
    Handle(Adaptor2d_Curve2d) Trim(double first, double last, double) const override {
        return new MappedCurve2d(m_parameters, m_curve.Curve(), first, last);
    }
    bool IsClosed() const override { return false; }
    bool IsPeriodic() const override { return false; }
    GeomAbs_CurveType GetType() const override { return GeomAbs_OtherCurve; }
    gp_Pnt2d Value(double t) const override {
        gp_Pnt2d p;
        D0(t, p);
        return p;
    }
    void D0(double t, gp_Pnt2d& p) const override {
        const gp_Pnt2d q = m_curve.Value(t);
        p.SetCoord(m_parameters.Map(0, q.X()), m_parameters.Map(1, q.Y()));
    }
    void D1(double t, gp_Pnt2d& p, gp_Vec2d& d) const override {
        gp_Pnt2d q;
        gp_Vec2d dq;
        m_curve.D1(t, q, dq);
        double mu = 1.0, mv = 1.0;
        p.SetCoord(m_parameters.Map(0, q.X(), &mu), m_parameters.Map(1, q.Y(), &mv));
        d.SetCoord(mu * dq.X(), mv * dq.Y());
    }

private:
    const IwOcctFaceParameters& m_parameters;
    Geom2dAdaptor_Curve m_curve;
};

} // namespace

double IwOcctFaceParameters::Map(int direction, double x, double* derivative) const {
    const DirectionMap& map = m_maps[direction];
    if (map.keeps) {
        if (derivative != nullptr) {
            *derivative = 1.0;
        }
        return x + (direction == 0 ? shift.X() : shift.Y());
    }
    return map.arcs ? Arcs(direction, x, derivative) : Search(direction, x, derivative);
}

double IwOcctFaceParameters::Arcs(int direction, double x, double* derivative) const {
    // A span of half-angle a is the rational quadratic arc with weights 1, cos a, 1: at the span's fraction s
    // it has turned from its middle by 2 atan(tan(a / 2) (2 s - 1)).
    const std::vector<double>& knots = m_maps[direction].knots;
    const double shifted = x + (direction == 0 ? shift.X() : shift.Y());
    const double at = std::clamp(shifted, knots.front(), knots.back());
    const size_t k = std::min<size_t>(
        static_cast<size_t>(std::upper_bound(knots.begin(), knots.end(), at) - knots.begin()),
        knots.size() - 1);
    const double k0 = knots[k - 1], k1 = knots[k];
    const double half = 0.5 * (k1 - k0), middle = 0.5 * (k0 + k1);
    const double scale = std::tan(0.5 * half);
    const double turn = 0.5 * (at - middle);
    const double s = 0.5 * (1.0 + std::tan(turn) / scale);
    if (derivative != nullptr) {
        const double c = std::cos(turn);
        *derivative = shifted == at ? half / (2.0 * scale * c * c) : 0.0;
    }
    return k0 + s * (k1 - k0);
}

double IwOcctFaceParameters::Search(int direction, double x, double* derivative) const {
    const double shifted = x + (direction == 0 ? shift.X() : shift.Y());
    // The point of the original surface on an iso-curve at a knot, where both surfaces have the same
    // parameters, sought on the converted surface's same iso-curve by Newton's method from the original's
    // parameter (they differ by less than a knot span).
    const double other = m_maps[direction].other;
    const double otherConverted = other + (direction == 0 ? shift.Y() : shift.X());
    gp_Pnt target;
    gp_Vec su, sv;
    if (direction == 0) {
        m_original->D1(x, other, target, su, sv);
    } else {
        m_original->D1(other, x, target, su, sv);
    }
    double a, b, c, d;
    m_converted->Bounds(a, b, c, d);
    const double lo = direction == 0 ? a : c, hi = direction == 0 ? b : d;
    double t = std::clamp(shifted, lo, hi);
    gp_Vec dt;
    for (int i = 0; i < 32; ++i) {
        gp_Pnt p;
        gp_Vec bu, bv;
        if (direction == 0) {
            m_converted->D1(t, otherConverted, p, bu, bv);
        } else {
            m_converted->D1(otherConverted, t, p, bu, bv);
        }
        dt = direction == 0 ? bu : bv;
        const double speed = dt.SquareMagnitude();
        if (speed <= 0.0) {
            break;
        }
        const double step = gp_Vec(target, p).Dot(dt) / speed;
        t = std::clamp(t - step, lo, hi);
        if (std::abs(step) <= 1e-15 * (hi - lo)) {
            break;
        }
    }
    if (derivative != nullptr) {
        const double speed = dt.SquareMagnitude();
        *derivative = speed > 0.0 ? (direction == 0 ? su : sv).Dot(dt) / speed : 1.0;
    }
    return t;
}

void IwOcctFaceParameters::FindMaps(const Handle(Geom_Surface) & original,
                                    const Handle(Geom_BSplineSurface) & converted) {
    m_original = original;
    m_converted = converted;
    double a, b, c, d;
    converted->Bounds(a, b, c, d);
    for (int direction = 0; direction < 2; ++direction) {
        const TColStd_Array1OfReal& knots = direction == 0 ? converted->UKnots() : converted->VKnots();
        const TColStd_Array1OfReal& otherKnots = direction == 0 ? converted->VKnots() : converted->UKnots();
        const double otherShift = direction == 0 ? shift.Y() : shift.X();
        const double middle = 0.5 * (direction == 0 ? a + b : c + d);
        // The knot of the other direction whose iso-curve is longest (away from a pole).
        double best = -1.0, other = 0.0;
        for (int k = otherKnots.Lower(); k <= otherKnots.Upper(); ++k) {
            gp_Pnt p;
            gp_Vec bu, bv;
            if (direction == 0) {
                converted->D1(middle, otherKnots(k), p, bu, bv);
            } else {
                converted->D1(otherKnots(k), middle, p, bu, bv);
            }
            const double speed = (direction == 0 ? bu : bv).SquareMagnitude();
            if (speed > best) {
                best = speed;
                other = otherKnots(k) - otherShift;
            }
        }
        m_maps[direction] = DirectionMap{false, false, other, {}};
        // The parameters agree at the knots; inside each span they either agree everywhere or nearly
        // nowhere, so two points a span show which.
        bool keeps = best > 0.0;
        const double ownShift = direction == 0 ? shift.X() : shift.Y();
        for (int k = knots.Lower(); keeps && k < knots.Upper(); ++k) {
            for (double s : {0.3, 0.7}) {
                const double at = knots(k) + s * (knots(k + 1) - knots(k));
                if (std::abs(Map(direction, at - ownShift) - at) >
                    1e-9 * (knots(knots.Upper()) - knots(knots.Lower()))) {
                    keeps = false;
                    break;
                }
            }
        }
        m_maps[direction].keeps = keeps;
        if (keeps) {
            continue;
        }
        // Closed form where it gives the search's parameters.
        DirectionMap& map = m_maps[direction];
        map.knots.assign(knots.begin(), knots.end());
        map.arcs = knots.Length() >= 2;
        for (int k = knots.Lower(); map.arcs && k < knots.Upper(); ++k) {
            map.arcs = knots(k + 1) - knots(k) < M_PI;
            for (double s : {0.1, 0.3, 0.7, 0.9}) {
                const double at = knots(k) + s * (knots(k + 1) - knots(k)) - ownShift;
                if (!map.arcs || std::abs(Arcs(direction, at, nullptr) - Search(direction, at, nullptr)) >
                                     1e-12 * (knots(knots.Upper()) - knots(knots.Lower()))) {
                    map.arcs = false;
                    break;
                }
            }
        }
    }
    // Approximated curves stay within 1e-6 of their points on the surface: the parameter tolerance at the
    // surface's fastest speed.
    double speed = 0.0;
    const TColStd_Array1OfReal& uKnots = converted->UKnots();
    const TColStd_Array1OfReal& vKnots = converted->VKnots();
    for (int i = uKnots.Lower(); i <= uKnots.Upper(); ++i) {
        for (int j = vKnots.Lower(); j <= vKnots.Upper(); ++j) {
            gp_Pnt p;
            gp_Vec du, dv;
            converted->D1(uKnots(i), vKnots(j), p, du, dv);
            speed = std::max({speed, du.Magnitude(), dv.Magnitude()});
        }
    }
    m_tolerance2d = speed > 0.0 ? 1e-6 / speed : 1e-9;
}

Handle(Geom2d_BSplineCurve) IwOcctFaceParameters::CurveOnSurface(const Handle(Geom2d_Curve) & curve,
                                                                 double first, double last) const {
    Handle(Geom2d_BSplineCurve) bs = ToBSpline2d(curve, first, last);
    if (bs.IsNull()) {
        return bs;
    }
    // Iso-curves keep their shape: in each direction, whether the poles hold one value (the curve stays at
    // it) or run one way (the curve runs monotonically from its start to its end).
    auto coordinate = [&](int i, int direction) {
        return direction == 0 ? bs->Pole(i).X() : bs->Pole(i).Y();
    };
    bool constant[2] = {true, true}, rising[2] = {true, true}, falling[2] = {true, true};
    for (int direction = 0; direction < 2; ++direction) {
        for (int i = 2; i <= bs->NbPoles(); ++i) {
            const double step = coordinate(i, direction) - coordinate(i - 1, direction);
            constant[direction] = constant[direction] && step == 0.0;
            rising[direction] = rising[direction] && step >= 0.0;
            falling[direction] = falling[direction] && step <= 0.0;
        }
    }
    // Constant in every mapped direction: the curve moves.
    if ((Keeps(0) || constant[0]) && (Keeps(1) || constant[1])) {
        gp_Vec2d move = shift;
        for (int direction = 0; direction < 2; ++direction) {
            if (!Keeps(direction)) {
                const double x = coordinate(1, direction);
                move.SetCoord(direction + 1, Map(direction, x) - x);
            }
        }
        if (move.X() != 0.0 || move.Y() != 0.0) {
            bs = Handle(Geom2d_BSplineCurve)::DownCast(bs->Translated(move));
        }
        return bs;
    }
    // Along one direction only, one way: the segment between its mapped ends (the same points, spaced
    // differently along it).
    for (int direction = 0; direction < 2; ++direction) {
        if (!bs->IsPeriodic() && constant[1 - direction] && (rising[direction] || falling[direction])) {
            TColgp_Array1OfPnt2d poles(1, 2);
            for (int end = 1; end <= 2; ++end) {
                const gp_Pnt2d p = bs->Pole(end == 1 ? 1 : bs->NbPoles());
                poles(end).SetCoord(Map(0, p.X()), Map(1, p.Y()));
            }
            TColStd_Array1OfReal knots(1, 2);
            TColStd_Array1OfInteger multiplicities(1, 2);
            knots(1) = bs->FirstParameter();
            knots(2) = bs->LastParameter();
            multiplicities.Init(2);
            return new Geom2d_BSplineCurve(poles, knots, multiplicities, 1);
        }
    }
    Handle(MappedCurve2d) mapped = new MappedCurve2d(*this, curve, first, last);
    Geom2dConvert_ApproxCurve approx(mapped, m_tolerance2d, GeomAbs_C1, 100, 9);
    return approx.HasResult() ? approx.Curve() : Handle(Geom2d_BSplineCurve)();
}
