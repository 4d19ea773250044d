#include "kit/IwNurbsStore.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

bool Refuse(std::string* why, const char* text) {
    if (why != nullptr) {
        *why = text;
    }
    return false;
}

// Checks a clamped knot vector of count n + p + 2: finite, nondecreasing, a non-empty domain and no interior
// knot of multiplicity above p + 1.
bool KnotsValid(const std::vector<double>& knots, int n, int p, std::string* why) {
    if (knots.size() != static_cast<size_t>(n) + p + 2) {
        return Refuse(why, "knot count does not match");
    }
    for (size_t i = 0; i < knots.size(); ++i) {
        if (!std::isfinite(knots[i])) {
            return Refuse(why, "knot is not a finite number");
        }
        if (i > 0 && knots[i] < knots[i - 1]) {
            return Refuse(why, "knots decrease");
        }
    }
    if (!(knots[p] < knots[n + 1])) {
        return Refuse(why, "empty parameter domain");
    }
    int run = 1;
    for (size_t i = 1; i < knots.size(); ++i) {
        run = knots[i] == knots[i - 1] ? run + 1 : 1;
        if (run > p + 1) {
            return Refuse(why, "knot multiplicity above degree + 1");
        }
    }
    return true;
}

bool PointsValid(const std::vector<IwPoint4d>& points, bool allow2d, std::string* why) {
    if (points.empty()) {
        return Refuse(why, "no control points");
    }
    bool rational = points[0].w != IW_NO_WEIGHT;
    bool is3d = points[0].z != IW_NO_Z;
    if (!allow2d && !is3d) {
        return Refuse(why, "surface control point without z");
    }
    for (const IwPoint4d& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return Refuse(why, "control point is not finite");
        }
        if ((p.z != IW_NO_Z) != is3d || (is3d && !std::isfinite(p.z))) {
            return Refuse(why, "control points mix 2-D and 3-D");
        }
        if ((p.w != IW_NO_WEIGHT) != rational) {
            return Refuse(why, "control points mix rational and polynomial");
        }
        if (rational && !(std::isfinite(p.w) && p.w > 0.0)) {
            return Refuse(why, "weight is not a positive number");
        }
    }
    return true;
}

} // namespace

bool iwnurbs::CountsValid(int64_t n, int64_t p) {
    return p >= 1 && p <= IW_MAX_DEGREE && n >= p && n < IW_MAX_CONTROL_POINTS;
}

bool iwnurbs::CountsValid(int64_t nu, int64_t nv, int64_t pu, int64_t pv) {
    return CountsValid(nu, pu) && CountsValid(nv, pv) && (nu + 1) * (nv + 1) <= IW_MAX_CONTROL_POINTS;
}

IwStatus IwNurbsCurveStore::Allocate(int64_t n, int64_t p) {
    if (!iwnurbs::CountsValid(n, p)) {
        return IW_ERR_GENERAL;
    }
    lastIndex = static_cast<int32_t>(n);
    degree = static_cast<int16_t>(p);
    controlPoints.assign(static_cast<size_t>(n) + 1, IwPoint4d{});
    knots.assign(static_cast<size_t>(n + p) + 2, 0.0);
    return IW_SUCCESS;
}

IwStatus IwNurbsCurveStore::Validate(std::string* why) const {
    if (!iwnurbs::CountsValid(lastIndex, degree)) {
        Refuse(why, "degree or control-point count out of range");
        return IW_ERR_GENERAL;
    }
    if (controlPoints.size() != static_cast<size_t>(lastIndex) + 1) {
        Refuse(why, "control-point count does not match");
        return IW_ERR_GENERAL;
    }
    if (!PointsValid(controlPoints, true, why) || !KnotsValid(knots, lastIndex, degree, why)) {
        return IW_ERR_GENERAL;
    }
    return IW_SUCCESS;
}

IwStatus IwNurbsSurfaceStore::Allocate(int64_t nu, int64_t nv, int64_t pu, int64_t pv) {
    if (!iwnurbs::CountsValid(nu, nv, pu, pv)) {
        return IW_ERR_GENERAL;
    }
    lastIndexU = static_cast<int32_t>(nu);
    lastIndexV = static_cast<int32_t>(nv);
    degreeU = static_cast<int16_t>(pu);
    degreeV = static_cast<int16_t>(pv);
    IwPoint4d origin;
    origin.z = 0.0;
    controlPoints.assign(static_cast<size_t>((nu + 1) * (nv + 1)), origin);
    knotsU.assign(static_cast<size_t>(nu + pu) + 2, 0.0);
    knotsV.assign(static_cast<size_t>(nv + pv) + 2, 0.0);
    return IW_SUCCESS;
}

IwStatus IwNurbsSurfaceStore::Validate(std::string* why) const {
    if (!iwnurbs::CountsValid(lastIndexU, lastIndexV, degreeU, degreeV)) {
        Refuse(why, "degree or control-point count out of range");
        return IW_ERR_GENERAL;
    }
    if (controlPoints.size() !=
        (static_cast<size_t>(lastIndexU) + 1) * (static_cast<size_t>(lastIndexV) + 1)) {
        Refuse(why, "control-point count does not match");
        return IW_ERR_GENERAL;
    }
    if (!PointsValid(controlPoints, false, why) || !KnotsValid(knotsU, lastIndexU, degreeU, why) ||
        !KnotsValid(knotsV, lastIndexV, degreeV, why)) {
        return IW_ERR_GENERAL;
    }
    return IW_SUCCESS;
}

namespace iwnurbs {

int FindSpan(int n, int p, double u, const double* U) {
    if (u >= U[n + 1]) {
        // The last non-empty span.
        int span = n;
        while (span > p && U[span] == U[span + 1]) {
            --span;
        }
        return span;
    }
    if (u <= U[p]) {
        int span = p;
        while (span < n && U[span] == U[span + 1]) {
            ++span;
        }
        return span;
    }
    int low = p;
    int high = n + 1;
    int mid = (low + high) / 2;
    while (u < U[mid] || u >= U[mid + 1]) {
        if (u < U[mid]) {
            high = mid;
        } else {
            low = mid;
        }
        mid = (low + high) / 2;
    }
    return mid;
}

void BasisDerivatives(int span, double u, int p, int nd, const double* U, double* ders) {
    // Triangular table of basis functions and knot differences (The NURBS Book, algorithm A2.3).
    // On the stack: this runs for every evaluated point.
    constexpr int kMax = IW_MAX_DEGREE + 1;
    const int size = p + 1;
    double ndu[kMax * kMax];
    double left[kMax], right[kMax];
    auto NDU = [&](int r, int c) -> double& { return ndu[static_cast<size_t>(r) * size + c]; };
    NDU(0, 0) = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U[span + 1 - j];
        right[j] = U[span + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            NDU(j, r) = right[r + 1] + left[j - r];
            double temp = NDU(j, r) == 0.0 ? 0.0 : NDU(r, j - 1) / NDU(j, r);
            NDU(r, j) = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        NDU(j, j) = saved;
    }
    for (int j = 0; j <= p; ++j) {
        ders[j] = NDU(j, p);
    }
    if (nd <= 0) {
        return;
    }
    double a[2 * kMax];
    std::fill_n(a, 2 * size, 0.0);
    auto A = [&](int r, int c) -> double& { return a[static_cast<size_t>(r) * size + c]; };
    for (int r = 0; r <= p; ++r) {
        int s1 = 0, s2 = 1;
        A(0, 0) = 1.0;
        for (int k = 1; k <= nd; ++k) {
            double d = 0.0;
            int rk = r - k, pk = p - k;
            if (r >= k) {
                A(s2, 0) = NDU(pk + 1, rk) == 0.0 ? 0.0 : A(s1, 0) / NDU(pk + 1, rk);
                d = A(s2, 0) * NDU(rk, pk);
            }
            int j1 = rk >= -1 ? 1 : -rk;
            int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                double den = NDU(pk + 1, rk + j);
                A(s2, j) = den == 0.0 ? 0.0 : (A(s1, j) - A(s1, j - 1)) / den;
                d += A(s2, j) * NDU(rk + j, pk);
            }
            if (r <= pk) {
                double den = NDU(pk + 1, r);
                A(s2, k) = den == 0.0 ? 0.0 : -A(s1, k - 1) / den;
                d += A(s2, k) * NDU(r, pk);
            }
            ders[k * size + r] = d;
            std::swap(s1, s2);
        }
    }
    double factor = p;
    for (int k = 1; k <= nd; ++k) {
        for (int j = 0; j <= p; ++j) {
            ders[k * size + j] *= factor;
        }
        factor *= (p - k);
    }
}

} // namespace iwnurbs

namespace iwnurbs {

void SampleParameters(const std::vector<double>& knots, int n, int p, int segmentsPerSpan, double a, double b,
                      std::vector<double>& params) {
    params.clear();
    double lo = knots[p];
    double hi = knots[n + 1];
    a = std::clamp(a, lo, hi);
    b = std::clamp(b, lo, hi);
    if (b < a) {
        std::swap(a, b);
    }
    std::vector<double> breaks{a};
    for (int i = p + 1; i <= n; ++i) {
        if (knots[i] > breaks.back() && knots[i] < b) {
            breaks.push_back(knots[i]);
        }
    }
    breaks.push_back(b);
    segmentsPerSpan = std::max(1, segmentsPerSpan);
    params.push_back(a);
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        double t0 = breaks[i];
        double t1 = breaks[i + 1];
        if (!(t1 > t0)) {
            continue;
        }
        for (int k = 1; k < segmentsPerSpan; ++k) {
            params.push_back(t0 + (t1 - t0) * k / segmentsPerSpan);
        }
        params.push_back(t1);
    }
}

} // namespace iwnurbs

namespace {

using Homogeneous = std::array<double, 4>;

constexpr int kRefineRounds = 5;
constexpr size_t kRefineLimit = 200000;

Homogeneous ToHomogeneous(const IwPoint4d& p, bool rational, bool is3d) {
    double w = rational ? p.w : 1.0;
    return {p.x * w, p.y * w, (is3d ? p.z : 0.0) * w, w};
}

// Inserts the knots x (nondecreasing, inside the domain) into every control polygon of a net of `lines`
// polygons of `count` points each, stored with stride `along` between the points of a polygon and `across`
// between polygons, all in one pass (The NURBS Book, algorithm A5.4): linear in the points made.
void InsertKnots(std::vector<Homogeneous>& net, int count, int lines, bool alongIsOuter,
                 std::vector<double>& knots, int p, const std::vector<double>& x) {
    if (x.empty()) {
        return;
    }
    const int n = count - 1;
    const int m = n + p + 1;
    const int r = static_cast<int>(x.size()) - 1;
    const int a = iwnurbs::FindSpan(n, p, x.front(), knots.data());
    const int b = iwnurbs::FindSpan(n, p, x.back(), knots.data()) + 1;
    const int newCount = count + r + 1;
    std::vector<Homogeneous> out(static_cast<size_t>(newCount) * lines);
    std::vector<double> refined(knots.size() + x.size());
    for (int j = 0; j <= a; ++j) {
        refined[j] = knots[j];
    }
    for (int j = b + p; j <= m; ++j) {
        refined[j + r + 1] = knots[j];
    }
    auto at = [&](std::vector<Homogeneous>& v, int c, int i, int line) -> Homogeneous& {
        return alongIsOuter ? v[static_cast<size_t>(i) * lines + line] : v[static_cast<size_t>(line) * c + i];
    };
    std::vector<double>& ubar = refined;
    for (int line = 0; line < lines; ++line) {
        for (int j = 0; j <= a - p; ++j) {
            at(out, newCount, j, line) = at(net, count, j, line);
        }
        for (int j = b - 1; j <= n; ++j) {
            at(out, newCount, j + r + 1, line) = at(net, count, j, line);
        }
        int i = b + p - 1;
        int k = b + p + r;
        for (int j = r; j >= 0; --j) {
            while (x[j] <= knots[i] && i > a) {
                at(out, newCount, k - p - 1, line) = at(net, count, i - p - 1, line);
                ubar[k] = knots[i];
                --k;
                --i;
            }
            at(out, newCount, k - p - 1, line) = at(out, newCount, k - p, line);
            for (int l = 1; l <= p; ++l) {
                const int ind = k - p + l;
                double alpha = ubar[k + l] - x[j];
                if (std::abs(alpha) == 0.0) {
                    at(out, newCount, ind - 1, line) = at(out, newCount, ind, line);
                } else {
                    alpha /= ubar[k + l] - knots[i - p + l];
                    Homogeneous& q = at(out, newCount, ind - 1, line);
                    const Homogeneous& next = at(out, newCount, ind, line);
                    for (int c = 0; c < 4; ++c) {
                        q[c] = alpha * q[c] + (1.0 - alpha) * next[c];
                    }
                }
            }
            ubar[k] = x[j];
            --k;
        }
    }
    net.swap(out);
    knots.swap(refined);
}

// Refines every non-empty span of one direction into 2^kRefineRounds spans, round by round while the
// refined net stays within kRefineLimit points.
void Refine(std::vector<Homogeneous>& net, int& count, int lines, bool alongIsOuter,
            std::vector<double> knots, int p) {
    for (int round = 0; round < kRefineRounds; ++round) {
        std::vector<double> mids;
        for (int i = p; i < count; ++i) {
            if (knots[i] < knots[i + 1]) {
                mids.push_back(0.5 * (knots[i] + knots[i + 1]));
            }
        }
        if ((static_cast<size_t>(count) + mids.size()) * static_cast<size_t>(lines) > kRefineLimit) {
            return;
        }
        InsertKnots(net, count, lines, alongIsOuter, knots, p, mids);
        count += static_cast<int>(mids.size());
    }
}

void BoxOf(const std::vector<Homogeneous>& net, double lo[3], double hi[3]) {
    for (int c = 0; c < 3; ++c) {
        lo[c] = DBL_MAX;
        hi[c] = -DBL_MAX;
    }
    for (const Homogeneous& h : net) {
        for (int c = 0; c < 3; ++c) {
            double v = h[c] / h[3];
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    }
}

} // namespace

namespace iwnurbs {

void EnclosingBox(const IwNurbsCurveStore& store, double lo[3], double hi[3]) {
    std::vector<Homogeneous> net;
    for (const IwPoint4d& p : store.controlPoints) {
        net.push_back(ToHomogeneous(p, store.IsRational(), store.Is3d()));
    }
    int count = static_cast<int>(net.size());
    Refine(net, count, 1, true, store.knots, store.degree);
    BoxOf(net, lo, hi);
}

void EnclosingBox(const IwNurbsSurfaceStore& store, double lo[3], double hi[3]) {
    std::vector<Homogeneous> net;
    for (const IwPoint4d& p : store.controlPoints) {
        net.push_back(ToHomogeneous(p, store.IsRational(), true));
    }
    int countU = store.lastIndexU + 1;
    int countV = store.lastIndexV + 1;
    // The net is u-outer: the u polygons are strided by the v count.
    Refine(net, countU, countV, true, store.knotsU, store.degreeU);
    Refine(net, countV, countU, false, store.knotsV, store.degreeV);
    BoxOf(net, lo, hi);
}

IwNurbsSurfaceStore RefinedSurface(const IwNurbsSurfaceStore& store, const std::vector<double>& xu,
                                   const std::vector<double>& xv) {
    const bool rational = store.IsRational();
    std::vector<Homogeneous> net;
    for (const IwPoint4d& p : store.controlPoints) {
        net.push_back(ToHomogeneous(p, rational, true));
    }
    IwNurbsSurfaceStore refined;
    refined.degreeU = store.degreeU;
    refined.degreeV = store.degreeV;
    refined.knotsU = store.knotsU;
    refined.knotsV = store.knotsV;
    const int countU = store.lastIndexU + 1, countV = store.lastIndexV + 1;
    const int newU = countU + static_cast<int>(xu.size());
    // The net is u-outer: the u polygons are strided by the v count.
    InsertKnots(net, countU, countV, true, refined.knotsU, store.degreeU, xu);
    InsertKnots(net, countV, newU, false, refined.knotsV, store.degreeV, xv);
    refined.lastIndexU = newU - 1;
    refined.lastIndexV = countV + static_cast<int>(xv.size()) - 1;
    for (const Homogeneous& h : net) {
        refined.controlPoints.push_back(rational ? IwPoint4d{h[0] / h[3], h[1] / h[3], h[2] / h[3], h[3]}
                                                 : IwPoint4d{h[0], h[1], h[2], IW_NO_WEIGHT});
    }
    return refined;
}

} // namespace iwnurbs
