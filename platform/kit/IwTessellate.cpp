#include "kit/IwTessellate.h"
#include "kit/IwBSplineSurface.h"
#include "kit/IwCacheMgrBrep.h"
#include "kit/IwNurbsStore.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The grid's points, and its normals when asked for; a grid with normals is kept in the cache.
void SurfaceGrid(const IwSurface& surface, const IwExtent2d& domain, bool withNormals,
                 IwCacheMgrBrep::Grid& grid) {
    IwCacheMgrBrep* cache = IwCacheMgrBrep::GetCurrent();
    if (cache != nullptr && cache->FindSurfaceGrid(surface.GetSerial(), domain, grid)) {
        return;
    }
    surface.GetSampleParameters(0, domain.GetUInterval(), grid.u);
    surface.GetSampleParameters(1, domain.GetVInterval(), grid.v);
    grid.points.clear();
    grid.normals.clear();
    for (double u : grid.u) {
        for (double v : grid.v) {
            IwVector3d point, normal;
            surface.Evaluate({u, v}, point, nullptr, nullptr);
            grid.points.push_back(point);
            if (withNormals) {
                if (surface.EvaluateNormal({u, v}, normal) != IW_SUCCESS) {
                    normal.Set(0, 0, 1);
                }
                grid.normals.push_back(normal);
            }
        }
    }
    if (cache != nullptr && withNormals) {
        cache->StoreSurfaceGrid(surface.GetSerial(), domain, grid);
    }
}

} // namespace

double IwTriangles::Area() const {
    double area = 0.0;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        area += 0.5 * (vertices[i + 1] - vertices[i]).Cross(vertices[i + 2] - vertices[i]).Length();
    }
    return area;
}

bool iwtess_InsideTrim(const IwTrimLoops& loops, const IwVector2d& p) {
    if (loops.empty()) {
        return true;
    }
    bool inside = false;
    for (const auto& loop : loops) {
        for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            const IwVector2d& a = loop[i];
            const IwVector2d& b = loop[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

namespace {

using Polygon = std::vector<IwVector2d>;

// Clips a closed polygon to the half-plane where coordinate c (0 u, 1 v) is at least (keepAbove) or at most
// the limit (Sutherland-Hodgman). Inside the half-plane the result winds around every point as often as the
// polygon did; the edges that it adds run along the limit.
void ClipToHalfPlane(const Polygon& in, int c, double limit, bool keepAbove, Polygon& out) {
    out.clear();
    if (in.empty()) {
        return;
    }
    auto value = [c](const IwVector2d& p) { return c == 0 ? p.x : p.y; };
    auto inside = [&](const IwVector2d& p) { return keepAbove ? value(p) >= limit : value(p) <= limit; };
    IwVector2d previous = in.back();
    bool previousInside = inside(previous);
    for (const IwVector2d& current : in) {
        const bool currentInside = inside(current);
        if (currentInside != previousInside) {
            const double t = (limit - value(previous)) / (value(current) - value(previous));
            IwVector2d cut = previous + (current - previous) * t;
            (c == 0 ? cut.x : cut.y) = limit;
            out.push_back(cut);
        }
        if (currentInside) {
            out.push_back(current);
        }
        previous = current;
        previousInside = currentInside;
    }
}

// The polygon's area, positive when it runs counter-clockwise; taken about (u, v) to keep the products small.
double SignedArea(const Polygon& polygon, double u, double v) {
    double sum = 0.0;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        sum += (polygon[j].x - u) * (polygon[i].y - v) - (polygon[i].x - u) * (polygon[j].y - v);
    }
    return 0.5 * sum;
}

struct Box2 {
    double u0, u1, v0, v1;
};

Box2 BoxOf(const Polygon& polygon) {
    Box2 box{polygon[0].x, polygon[0].x, polygon[0].y, polygon[0].y};
    for (const IwVector2d& p : polygon) {
        box.u0 = std::min(box.u0, p.x);
        box.u1 = std::max(box.u1, p.x);
        box.v0 = std::min(box.v0, p.y);
        box.v1 = std::max(box.v1, p.y);
    }
    return box;
}

struct Edge {
    IwVector2d a, b; // a.x < b.x
    double At(double u) const { return a.y + (b.y - a.y) * ((u - a.x) / (b.x - a.x)); }
};

// Splits the part of a cell that the clipped polygons enclose (even-odd rule) into trapezoids with sides
// along u = const: between two consecutive u values of the polygons' vertices no edge starts or ends, so
// the edges across such a slab, ordered in v, bound the inside in pairs. Each trapezoid is handed on as
// two triangles in the parameter plane.
template <typename Emit>
void Trapezoids(const std::vector<Polygon>& polygons, Emit&& emit) {
    std::vector<Edge> edges;
    std::vector<double> cuts;
    for (const Polygon& polygon : polygons) {
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const IwVector2d& p = polygon[j];
            const IwVector2d& q = polygon[i];
            cuts.push_back(q.x);
            if (p.x < q.x) {
                edges.push_back({p, q});
            } else if (q.x < p.x) {
                edges.push_back({q, p});
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.a.x < r.a.x; });
    std::vector<const Edge*> active;
    std::vector<std::pair<double, const Edge*>> across;
    size_t next = 0;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double a = cuts[k], b = cuts[k + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [a](const Edge* e) { return e->b.x <= a; }),
                     active.end());
        while (next < edges.size() && edges[next].a.x <= a) {
            if (edges[next].b.x > a) {
                active.push_back(&edges[next]);
            }
            ++next;
        }
        across.clear();
        const double mid = 0.5 * (a + b);
        for (const Edge* e : active) {
            across.emplace_back(e->At(mid), e);
        }
        std::sort(across.begin(), across.end(),
                  [](const auto& l, const auto& r) { return l.first < r.first; });
        for (size_t m = 0; m + 1 < across.size(); m += 2) {
            const Edge& lo = *across[m].second;
            const Edge& hi = *across[m + 1].second;
            const IwVector2d p0(a, lo.At(a)), p1(b, lo.At(b)), p2(b, hi.At(b)), p3(a, hi.At(a));
            if (p2.y > p1.y) {
                emit(p0, p1, p2);
            }
            if (p3.y > p0.y) {
                emit(p0, p2, p3);
            }
        }
    }
}

} // namespace

namespace {

// Walks the cells of a surface grid (parameters u x v) over the part of the domain inside the trim loops:
// a cell wholly inside goes to quad(i, j), the inside of a cell that a loop crosses to triangle(p, q, r) in
// the parameter plane.
template <typename Quad, typename Triangle>
void WalkRegion(const std::vector<double>& us, const std::vector<double>& vs, const IwTrimLoops& loops,
                Quad&& quad, Triangle&& triangle) {
    const size_t nv = vs.size();
    if (loops.empty()) {
        for (size_t i = 0; i + 1 < us.size(); ++i) {
            for (size_t j = 0; j + 1 < nv; ++j) {
                quad(i, j);
            }
        }
        return;
    }
    std::vector<Polygon> strip, cell;
    std::vector<Box2> stripBoxes;
    Polygon scratch, clipped;
    // Per row of the column: whether an edge reaches inside its cell, and whether the edges along the
    // column's right side cross the line through the cell's centre an odd number of times (before and after
    // the row's centre: a difference list).
    std::vector<double> centres(nv > 0 ? nv - 1 : 0);
    for (size_t j = 0; j + 1 < nv; ++j) {
        centres[j] = 0.5 * (vs[j] + vs[j + 1]);
    }
    std::vector<char> entered(centres.size()), flips(nv);
    for (size_t i = 0; i + 1 < us.size(); ++i) {
        const double u0 = us[i], u1 = us[i + 1];
        // The loops clipped to the column of cells.
        strip.clear();
        stripBoxes.clear();
        for (const Polygon& loop : loops) {
            ClipToHalfPlane(loop, 0, u0, true, scratch);
            ClipToHalfPlane(scratch, 0, u1, false, clipped);
            if (clipped.size() >= 3) {
                stripBoxes.push_back(BoxOf(clipped));
                strip.push_back(clipped);
            }
        }
        // A cell that no edge enters lies wholly inside or outside the loops: a ray from its centre along u
        // crosses only the edges that run along the column's right side.
        std::fill(entered.begin(), entered.end(), 0);
        std::fill(flips.begin(), flips.end(), 0);
        for (const Polygon& polygon : strip) {
            for (size_t a = 0, b = polygon.size() - 1; a < polygon.size(); b = a++) {
                const IwVector2d &p = polygon[b], &q = polygon[a];
                const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
                if (p.x == q.x && (p.x == u0 || p.x == u1)) {
                    if (p.x == u1 && lo < hi) {
                        // The rows whose centre c has lo <= c < hi.
                        flips[std::lower_bound(centres.begin(), centres.end(), lo) - centres.begin()] ^= 1;
                        flips[std::lower_bound(centres.begin(), centres.end(), hi) - centres.begin()] ^= 1;
                    }
                    continue;
                }
                // The rows with vs[j] < hi and vs[j + 1] > lo.
                const size_t first = std::upper_bound(vs.begin(), vs.end(), lo) - vs.begin();
                for (size_t j = first == 0 ? 0 : first - 1; j + 1 < nv && vs[j] < hi; ++j) {
                    entered[j] = 1;
                }
            }
        }
        bool inside = false;
        for (size_t j = 0; j + 1 < nv; ++j) {
            inside = inside != (flips[j] != 0);
            if (!entered[j]) {
                if (inside) {
                    quad(i, j);
                }
                continue;
            }
            const double v0 = vs[j], v1 = vs[j + 1];
            cell.clear();
            // A polygon whose edges all run along the cell's border winds the same number of times around
            // every point inside the cell: its area is that number times the cell's. Only an odd number
            // covers the cell; an even one (a bridge along a side and back, zero area) covers none of it.
            bool covered = false; // by the border-only polygons, even-odd
            bool crossed = false; // some polygon reaches inside the cell
            const double cellArea = (u1 - u0) * (v1 - v0);
            for (size_t k = 0; k < strip.size(); ++k) {
                if (stripBoxes[k].v1 <= v0 || stripBoxes[k].v0 >= v1) {
                    continue;
                }
                ClipToHalfPlane(strip[k], 1, v0, true, scratch);
                ClipToHalfPlane(scratch, 1, v1, false, clipped);
                if (clipped.size() < 3) {
                    continue;
                }
                bool onBorder = true;
                for (size_t a = 0, b = clipped.size() - 1; onBorder && a < clipped.size(); b = a++) {
                    const IwVector2d &p = clipped[b], &q = clipped[a];
                    onBorder = (p.x == u0 && q.x == u0) || (p.x == u1 && q.x == u1) ||
                               (p.y == v0 && q.y == v0) || (p.y == v1 && q.y == v1);
                }
                if (onBorder && cellArea > 0.0) {
                    if (std::llround(SignedArea(clipped, u0, v0) / cellArea) % 2 != 0) {
                        covered = !covered;
                    }
                    continue;
                }
                crossed = true;
                cell.push_back(clipped);
            }
            if (!crossed) {
                if (covered) {
                    quad(i, j);
                }
                continue;
            }
            if (covered) {
                cell.push_back({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
            }
            Trapezoids(cell, triangle);
        }
    }
}

} // namespace

void iwtess_SurfaceRegion(const IwSurface& surface, const IwExtent2d& domain, const IwTrimLoops& loops,
                          IwTriangles& out) {
    IwCacheMgrBrep::Grid grid;
    SurfaceGrid(surface, domain, out.withNormals, grid);
    const size_t nv = grid.v.size();
    auto quad = [&](size_t i, size_t j) {
        size_t a = i * nv + j, b = (i + 1) * nv + j, c = (i + 1) * nv + j + 1, d = i * nv + j + 1;
        for (size_t k : {a, b, c, a, c, d}) {
            out.vertices.push_back(grid.points[k]);
            if (out.withNormals) {
                out.normals.push_back(grid.normals[k]);
            }
        }
    };
    auto vertex = [&](const IwVector2d& uv) {
        IwVector3d point, normal;
        surface.Evaluate(uv, point, nullptr, nullptr);
        out.vertices.push_back(point);
        if (out.withNormals) {
            if (surface.EvaluateNormal(uv, normal) != IW_SUCCESS) {
                normal.Set(0, 0, 1);
            }
            out.normals.push_back(normal);
        }
    };
    WalkRegion(grid.u, grid.v, loops, quad,
               [&](const IwVector2d& p, const IwVector2d& q, const IwVector2d& r) {
                   vertex(p);
                   vertex(q);
                   vertex(r);
               });
}

namespace {

// The boxes of the control points of a B-spline surface's spans, made as they are asked for. With positive
// weights the surface over a span lies inside the box of that span's control points, so a span whose box is
// already inside a running box cannot add to it.
class SpanHulls {
public:
    // Where the grid (us x vs) begins or ends inside a span, the knot is inserted there as often as the
    // degree: the spans then end with the grid, and their hulls hold no part of the surface beyond it.
    SpanHulls(const IwSurface& surface, const std::vector<double>& us, const std::vector<double>& vs) {
        if (!surface.IsKindOf(IwBSplineSurface_TYPE) || us.size() < 2 || vs.size() < 2) {
            return;
        }
        const IwNurbsSurfaceStore& store = static_cast<const IwBSplineSurface&>(surface).GetStore();
        if (store.IsRational() && !std::all_of(store.controlPoints.begin(), store.controlPoints.end(),
                                               [](const IwPoint4d& p) { return p.w > 0.0; })) {
            return;
        }
        const std::vector<double> cutsU = Cuts(store.knotsU, store.degreeU, us),
                                  cutsV = Cuts(store.knotsV, store.degreeV, vs);
        if (cutsU.empty() && cutsV.empty()) {
            store_ = &store;
        } else {
            refined_ = iwnurbs::RefinedSurface(store, cutsU, cutsV);
            store_ = &refined_;
            // The inserted knots' control points carry rounding that the surface's own points do not.
            slack_ = 1e-12;
        }
        lastU_ = store_->degreeU;
        lastV_ = store_->degreeV;
        spansV_ = store_->lastIndexV - store_->degreeV + 1;
        hulls_.resize(static_cast<size_t>(store_->lastIndexU - store_->degreeU + 1) * spansV_);
        state_.assign(hulls_.size(), kUnknown);
    }

    bool Usable() const { return store_ != nullptr; }

    // The index of the span in u (direction 0) or v that holds the parameter.
    int Span(int direction, double t) {
        const IwNurbsSurfaceStore& s = *store_;
        int& last = direction == 0 ? lastU_ : lastV_;
        const std::vector<double>& knots = direction == 0 ? s.knotsU : s.knotsV;
        // Calls come cell by cell: the span of the last call is tried first.
        if (!(knots[last] <= t && t < knots[last + 1])) {
            last = direction == 0 ? iwnurbs::FindSpan(s.lastIndexU, s.degreeU, t, knots.data())
                                  : iwnurbs::FindSpan(s.lastIndexV, s.degreeV, t, knots.data());
        }
        return last - (direction == 0 ? s.degreeU : s.degreeV);
    }

    // Whether the surface over the span (su, sv) lies inside box. The box only grows: a span found inside
    // stays inside.
    bool Inside(int su, int sv, const IwExtent3d& box) {
        const size_t k = static_cast<size_t>(su) * spansV_ + static_cast<size_t>(sv);
        if (state_[k] == kInside) {
            return true;
        }
        if (box.IsEmpty()) {
            return false;
        }
        const IwExtent3d& hull = Hull(su, sv);
        if (box.Contains(hull.GetMin()) && box.Contains(hull.GetMax())) {
            state_[k] = kInside;
            return true;
        }
        return false;
    }

    // The box of the control points of the span (su, sv).
    const IwExtent3d& Hull(int su, int sv) {
        const size_t k = static_cast<size_t>(su) * spansV_ + static_cast<size_t>(sv);
        if (state_[k] == kUnknown) {
            const IwNurbsSurfaceStore& s = *store_;
            const IwPoint4d& first = s.At(su, sv);
            IwVector3d low(first.x, first.y, first.z), high = low;
            for (int i = su; i <= su + s.degreeU; ++i) {
                for (int j = sv; j <= sv + s.degreeV; ++j) {
                    const IwPoint4d& p = s.At(i, j);
                    low.Set(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                    high.Set(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
                }
            }
            IwExtent3d hull;
            const double slack =
                slack_ == 0.0
                    ? 0.0
                    : slack_ * std::max({std::abs(low.x), std::abs(low.y), std::abs(low.z), std::abs(high.x),
                                         std::abs(high.y), std::abs(high.z), (high - low).Length()});
            hull.SetMinMax(low - IwVector3d(slack, slack, slack), high + IwVector3d(slack, slack, slack));
            hulls_[k] = hull;
            state_[k] = kMade;
        }
        return hulls_[k];
    }

    // Whether the surface over the span that holds the point (u, v) lies inside box.
    bool Inside(double u, double v, const IwExtent3d& box) {
        return store_ != nullptr && Inside(Span(0, u), Span(1, v), box);
    }

private:
    static std::vector<double> Cuts(const std::vector<double>& knots, int p, const std::vector<double>& ts) {
        std::vector<double> cuts;
        for (double t : {ts.front(), ts.back()}) {
            if (t > knots[p] && t < knots[knots.size() - 1 - p] &&
                std::find(knots.begin(), knots.end(), t) == knots.end()) {
                cuts.insert(cuts.end(), p, t);
            }
        }
        return cuts;
    }

    IwNurbsSurfaceStore refined_;
    const IwNurbsSurfaceStore* store_ = nullptr;
    double slack_ = 0.0; // of a hull, relative to its coordinates' size
    int lastU_ = 0, lastV_ = 0;
    size_t spansV_ = 0;
    std::vector<IwExtent3d> hulls_;
    enum : char { kUnknown, kMade, kInside };
    std::vector<char> state_;
};

} // namespace

void iwtess_SurfaceRegionExtent(const IwSurface& surface, const IwExtent2d& domain, const IwTrimLoops& loops,
                                IwExtent3d& box) {
    std::vector<double> us, vs;
    surface.GetSampleParameters(0, domain.GetUInterval(), us);
    surface.GetSampleParameters(1, domain.GetVInterval(), vs);
    SpanHulls hulls(surface, us, vs);
    const size_t nv = vs.size();
    const size_t cellsV = nv > 0 ? nv - 1 : 0;
    // Grid points are evaluated once, when a whole cell first needs them.
    std::vector<char> known(us.size() * nv, 0);
    std::optional<IwBSplineGrid> bspline;
    if (surface.IsKindOf(IwBSplineSurface_TYPE)) {
        bspline.emplace(static_cast<const IwBSplineSurface&>(surface), us, vs);
    }
    auto corner = [&](size_t i, size_t j) {
        const size_t k = i * nv + j;
        if (!known[k]) {
            IwVector3d point;
            if (bspline) {
                point = bspline->Point(i, j);
            } else {
                surface.Evaluate({us[i], vs[j]}, point, nullptr, nullptr);
            }
            known[k] = 1;
            box.AddPoint(point);
        }
    };
    auto corners = [&](size_t i, size_t j) {
        corner(i, j);
        corner(i + 1, j);
        corner(i + 1, j + 1);
        corner(i, j + 1);
    };
    // Without control-point hulls every whole cell adds its corners; with them the whole cells are only
    // marked, and their corners come span by span afterwards.
    // Without loops every cell is whole.
    std::vector<char> whole;
    if (hulls.Usable() && !loops.empty()) {
        whole.assign((us.size() - 1) * cellsV, 0);
    }
    auto isWhole = [&](size_t i, size_t j) { return whole.empty() || whole[i * cellsV + j] != 0; };
    auto quad = [&](size_t i, size_t j) {
        if (!hulls.Usable()) {
            corners(i, j);
        } else {
            whole[i * cellsV + j] = 1;
        }
    };
    // The two triangles of a trapezoid share two corners, and a trapezoid shares its side with the next one
    // along u: the points evaluated last are not evaluated again.
    constexpr size_t kRecent = 8;
    IwVector2d recent[kRecent];
    size_t recentCount = 0;
    auto vertex = [&](const IwVector2d& uv) {
        for (size_t k = 0; k < std::min(recentCount, kRecent); ++k) {
            if (recent[k].x == uv.x && recent[k].y == uv.y) {
                return;
            }
        }
        recent[recentCount++ % kRecent] = uv;
        IwVector3d point;
        surface.Evaluate(uv, point, nullptr, nullptr);
        box.AddPoint(point);
    };
    if (!hulls.Usable() || !loops.empty()) {
        WalkRegion(us, vs, loops, quad, [&](const IwVector2d& p, const IwVector2d& q, const IwVector2d& r) {
            if (hulls.Inside((p.x + q.x + r.x) / 3.0, (p.y + q.y + r.y) / 3.0, box)) {
                return;
            }
            vertex(p);
            vertex(q);
            vertex(r);
        });
    }
    if (!hulls.Usable()) {
        return;
    }
    // The whole cells grouped by span: the columns and rows of cells of each span, in order.
    struct Run {
        int span;
        size_t first, end;
    };
    auto runs = [&hulls](const std::vector<double>& ts, int direction) {
        std::vector<Run> out;
        for (size_t i = 0; i + 1 < ts.size(); ++i) {
            const int span = hulls.Span(direction, 0.5 * (ts[i] + ts[i + 1]));
            if (out.empty() || out.back().span != span) {
                out.push_back({span, i, i + 1});
            } else {
                out.back().end = i + 1;
            }
        }
        return out;
    };
    const std::vector<Run> runsU = runs(us, 0), runsV = runs(vs, 1);
    // The spans that hold whole cells, those whose hull reaches farthest out of the box first: their points
    // widen the box most, and the box then holds more of the other spans' hulls.
    struct Block {
        double reach;
        size_t u, v;
    };
    std::vector<Block> blocks;
    for (size_t a = 0; a < runsU.size(); ++a) {
        for (size_t b = 0; b < runsV.size(); ++b) {
            bool any = false;
            for (size_t i = runsU[a].first; !any && i < runsU[a].end; ++i) {
                for (size_t j = runsV[b].first; !any && j < runsV[b].end; ++j) {
                    any = isWhole(i, j);
                }
            }
            if (!any) {
                continue;
            }
            const IwExtent3d& hull = hulls.Hull(runsU[a].span, runsV[b].span);
            double reach = 0.0;
            if (!box.IsEmpty()) {
                const IwVector3d below = box.GetMin() - hull.GetMin(), above = hull.GetMax() - box.GetMax();
                reach = std::max({below.x, below.y, below.z, above.x, above.y, above.z});
            }
            blocks.push_back({reach, a, b});
        }
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& l, const Block& r) { return l.reach > r.reach; });
    for (const Block& block : blocks) {
        const Run &ru = runsU[block.u], &rv = runsV[block.v];
        if (hulls.Inside(ru.span, rv.span, box)) {
            continue;
        }
        for (size_t i = ru.first; i < ru.end; ++i) {
            for (size_t j = rv.first; j < rv.end; ++j) {
                if (isWhole(i, j)) {
                    corners(i, j);
                }
            }
        }
    }
}
