#include "IwNurbsRecords.h"
#include "kit/IwAttributeLists.h"
#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Text: a line "<prefix><number>"; binary: an int32.
bool ReadType(IwStreamIn& in, const char* prefix, int64_t& type) {
    if (!in.text()) {
        int32_t value = 0;
        if (!in.I32(value)) {
            return false;
        }
        type = value;
        return true;
    }
    std::string line;
    if (!in.Line(line)) {
        return false;
    }
    const size_t length = std::strlen(prefix);
    char* end = nullptr;
    long long value =
        line.compare(0, length, prefix) == 0 ? std::strtoll(line.c_str() + length, &end, 10) : 0;
    if (end == nullptr || end == line.c_str() + length) {
        return in.Fail(IW_ERR_GENERAL,
                       std::string("Corrupt file - expected \"") + prefix + "\" and a type\n");
    }
    type = value;
    return true;
}

bool ReadInt(IwStreamIn& in, int64_t& value, int width) {
    if (in.text()) {
        return in.Value(value);
    }
    if (width == 16) {
        int16_t v = 0;
        bool ok = in.I16(v);
        value = v;
        return ok;
    }
    int32_t v = 0;
    bool ok = in.I32(v);
    value = v;
    return ok;
}

bool InShort(int64_t value) {
    return value >= SHRT_MIN && value <= SHRT_MAX;
}

bool ReadPoint(IwStreamIn& in, IwPoint4d& point, bool is3d, bool rational) {
    double values[4] = {0, 0, 0, 0};
    const int count = 2 + (is3d ? 1 : 0) + (rational ? 1 : 0);
    for (int k = 0; k < count; ++k) {
        if (!in.ReadDouble(values[k])) {
            return false;
        }
    }
    if (in.text() && !in.SkipRestOfLine()) {
        return false;
    }
    point.x = values[0];
    point.y = values[1];
    point.z = is3d ? values[2] : IW_NO_Z;
    point.w = rational ? values[is3d ? 3 : 2] : IW_NO_WEIGHT;
    return true;
}

void WritePoint(IwStreamOut& out, const IwPoint4d& p, bool is3d, bool rational) {
    double values[4] = {p.x, p.y, 0, 0};
    int count = 2;
    if (is3d) {
        values[count++] = p.z;
    }
    if (rational) {
        values[count++] = p.w;
    }
    for (int k = 0; k < count; ++k) {
        if (out.text()) {
            out.stream << (k ? " " : "") << values[k];
        } else {
            out.F64(values[k]);
        }
    }
    if (out.text()) {
        out.stream << '\n';
    }
}

// The arrays grow as the values arrive (see IwStreamIn::Presize).
bool ReadKnots(IwStreamIn& in, int64_t count, std::vector<double>& knots) {
    knots.clear();
    knots.reserve(static_cast<size_t>(in.Presize(count)));
    for (int64_t k = 0; k < count; ++k) {
        double knot = 0.0;
        if (!in.ReadDouble(knot) || (in.text() && !in.SkipRestOfLine())) {
            return false;
        }
        knots.push_back(knot);
    }
    return true;
}

bool ReadPoints(IwStreamIn& in, int64_t count, std::vector<IwPoint4d>& points, bool is3d, bool rational) {
    points.clear();
    points.reserve(static_cast<size_t>(in.Presize(count)));
    for (int64_t k = 0; k < count; ++k) {
        IwPoint4d point;
        if (!ReadPoint(in, point, is3d, rational)) {
            return false;
        }
        points.push_back(point);
    }
    return true;
}

void WriteKnots(IwStreamOut& out, const std::vector<double>& knots) {
    for (double knot : knots) {
        if (out.text()) {
            out.stream << knot << '\n';
        } else {
            out.F64(knot);
        }
    }
}

int64_t PointBytes(const IwStreamIn& in, int values) {
    return in.text() ? 2 * values : 8 * values;
}

} // namespace

bool iwrec_ReadCurve(IwStreamIn& in, IwCurve*& curve) {
    int64_t type = 0;
    if (!ReadType(in, "Curve Type: ", type)) {
        return false;
    }
    if (type != IwBSplineCurve_TYPE) {
        return in.Fail(IW_ERR_GENERAL,
                       "Curve record of type " + std::to_string(type) + " is not a NURBS curve\n");
    }
    int64_t n = 0, p = 0, rational = 0, dimension = 0;
    if (!ReadInt(in, n, 32) || !ReadInt(in, p, 16) || !ReadInt(in, rational, 16) ||
        !ReadInt(in, dimension, 16) || (in.text() && !in.SkipRestOfLine())) {
        return false;
    }
    if (!InShort(p) || !InShort(rational) || !InShort(dimension) || !iwnurbs::CountsValid(n, p)) {
        return in.Fail(IW_ERR_GENERAL, "Corrupt file - curve counts or degree out of range\n");
    }
    IwNurbsCurveStore store;
    store.lastIndex = static_cast<int32_t>(n);
    store.degree = static_cast<int16_t>(p);
    const bool is3d = dimension != 2;
    const bool isRational = rational != 0;
    const int values = 2 + is3d + isRational;
    if (!in.CheckCount(n + 1, PointBytes(in, values), "control point") ||
        !in.CheckCount(n + p + 2, PointBytes(in, 1), "knot")) {
        return false;
    }
    if (!ReadPoints(in, n + 1, store.controlPoints, is3d, isRational) ||
        !ReadKnots(in, n + p + 2, store.knots)) {
        return false;
    }
    std::string why;
    if (store.Validate(&why) != IW_SUCCESS) {
        return in.Fail(IW_ERR_GENERAL, "Corrupt file - invalid curve: " + why + "\n");
    }
    auto made = std::unique_ptr<IwBSplineCurve>(
        new (in.context) IwBSplineCurve(in.context, std::move(store), is3d ? 3 : 2));
    if (in.attributed() && !iwattr_ReadAndAttach(in, *made)) {
        return false;
    }
    curve = made.release();
    return true;
}

bool iwrec_WriteCurve(IwStreamOut& out, const IwCurve* curve) {
    if (curve == nullptr || !curve->IsKindOf(IwBSplineCurve_TYPE)) {
        iwos_ErrorMessage(IW_ERR_GENERAL, __FILE__, __LINE__, "Only NURBS curves are written");
        return false;
    }
    const IwNurbsCurveStore& s = static_cast<const IwBSplineCurve*>(curve)->GetStore();
    const bool is3d = curve->GetDimension() == 3;
    const bool rational = s.IsRational();
    if (out.text()) {
        out.stream << "Curve Type: " << IwBSplineCurve_TYPE << '\n'
                   << s.lastIndex << '\n'
                   << s.degree << '\n'
                   << (rational ? 1 : 0) << '\n'
                   << (is3d ? 3 : 2) << '\n';
    } else {
        out.I32(IwBSplineCurve_TYPE);
        out.I32(s.lastIndex);
        out.I16(s.degree);
        out.I16(rational ? 1 : 0);
        out.I16(is3d ? 3 : 2);
    }
    for (const IwPoint4d& point : s.controlPoints) {
        WritePoint(out, point, is3d, rational);
    }
    WriteKnots(out, s.knots);
    if (out.attributed()) {
        if (out.options.attributes == nullptr) {
            iwos_ErrorMessage(IW_ERR_GENERAL, __FILE__, __LINE__, "No attribute table for a versioned write");
            return false;
        }
        iwattr_WriteIndexList(out, iwattr_CollectIndices(*curve, *out.options.attributes));
    }
    return out.good();
}

bool iwrec_ReadSurface(IwStreamIn& in, IwSurface*& surface) {
    int64_t type = 0;
    if (!ReadType(in, "Surface Type: ", type)) {
        return false;
    }
    if (type != IwBSplineSurface_TYPE) {
        return in.Fail(IW_ERR_GENERAL,
                       "Surface record of type " + std::to_string(type) + " is not a NURBS surface\n");
    }
    int64_t nu = 0, nv = 0, pu = 0, pv = 0, rational = 0;
    if (!ReadInt(in, nu, 32) || !ReadInt(in, nv, 32) || (in.text() && !in.SkipRestOfLine()) ||
        !ReadInt(in, pu, 16) || !ReadInt(in, pv, 16) || (in.text() && !in.SkipRestOfLine()) ||
        !ReadInt(in, rational, 16) || (in.text() && !in.SkipRestOfLine())) {
        return false;
    }
    if (rational != 0 && rational != 1) {
        return in.Fail(IW_ERR_GENERAL, "Surface rational flag is not 0 or 1 (error 13)\n");
    }
    if (!InShort(pu) || !InShort(pv) || !iwnurbs::CountsValid(nu, nv, pu, pv)) {
        return in.Fail(IW_ERR_GENERAL, "Corrupt file - surface counts or degrees out of range\n");
    }
    IwNurbsSurfaceStore store;
    store.lastIndexU = static_cast<int32_t>(nu);
    store.lastIndexV = static_cast<int32_t>(nv);
    store.degreeU = static_cast<int16_t>(pu);
    store.degreeV = static_cast<int16_t>(pv);
    const int values = 3 + static_cast<int>(rational);
    if (!in.CheckCount((nu + 1) * (nv + 1), PointBytes(in, values), "control point") ||
        !in.CheckCount(nu + pu + nv + pv + 4, PointBytes(in, 1), "knot")) {
        return false;
    }
    if (!ReadPoints(in, (nu + 1) * (nv + 1), store.controlPoints, true, rational != 0) ||
        !ReadKnots(in, nu + pu + 2, store.knotsU) || !ReadKnots(in, nv + pv + 2, store.knotsV)) {
        return false;
    }
    std::string why;
    if (store.Validate(&why) != IW_SUCCESS) {
        return in.Fail(IW_ERR_GENERAL, "Corrupt file - invalid surface: " + why + "\n");
    }
    auto made =
        std::unique_ptr<IwBSplineSurface>(new (in.context) IwBSplineSurface(in.context, std::move(store)));
    if (in.attributed() && !iwattr_ReadAndAttach(in, *made)) {
        return false;
    }
    surface = made.release();
    return true;
}

bool iwrec_WriteSurface(IwStreamOut& out, const IwSurface* surface) {
    if (surface == nullptr || !surface->IsKindOf(IwBSplineSurface_TYPE)) {
        iwos_ErrorMessage(IW_ERR_GENERAL, __FILE__, __LINE__, "Only NURBS surfaces are written");
        return false;
    }
    const IwNurbsSurfaceStore& s = static_cast<const IwBSplineSurface*>(surface)->GetStore();
    const bool rational = s.IsRational();
    if (out.text()) {
        out.stream << "Surface Type: " << IwBSplineSurface_TYPE << '\n'
                   << s.lastIndexU << ' ' << s.lastIndexV << '\n'
                   << s.degreeU << ' ' << s.degreeV << '\n'
                   << (rational ? 1 : 0) << '\n';
    } else {
        out.I32(IwBSplineSurface_TYPE);
        out.I32(s.lastIndexU);
        out.I32(s.lastIndexV);
        out.I16(s.degreeU);
        out.I16(s.degreeV);
        out.I16(rational ? 1 : 0);
    }
    for (const IwPoint4d& point : s.controlPoints) {
        WritePoint(out, point, true, rational);
    }
    WriteKnots(out, s.knotsU);
    WriteKnots(out, s.knotsV);
    if (out.attributed()) {
        if (out.options.attributes == nullptr) {
            iwos_ErrorMessage(IW_ERR_GENERAL, __FILE__, __LINE__, "No attribute table for a versioned write");
            return false;
        }
        iwattr_WriteIndexList(out, iwattr_CollectIndices(*surface, *out.options.attributes));
    }
    return out.good();
}
