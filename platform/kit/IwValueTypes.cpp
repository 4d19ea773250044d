#include "kit/IwAxis2Placement.h"
#include "kit/IwExtent.h"
#include "kit/IwVector3d.h"

#include <algorithm>
#include <cfloat>

IwStatus IwVector3d::Unitize() {
    double length = Length();
    if (length == 0.0 || !std::isfinite(length)) {
        return IW_ERR_GENERAL;
    }
    x /= length;
    y /= length;
    z /= length;
    return IW_SUCCESS;
}

double IwVector3d::AngleBetween(const IwVector3d& other) const {
    double lengths = Length() * other.Length();
    if (lengths == 0.0) {
        return 0.0;
    }
    // atan2 of |a x b| and a.b stays accurate near 0 and pi, unlike acos.
    return std::atan2(Cross(other).Length(), Dot(other));
}

IwExtent3d::IwExtent3d() : m_min(DBL_MAX, DBL_MAX, DBL_MAX), m_max(-DBL_MAX, -DBL_MAX, -DBL_MAX) {}

void IwExtent3d::Union(const IwExtent3d& other, IwExtent3d& result) const {
    if (IsEmpty()) {
        result = other;
        return;
    }
    if (other.IsEmpty()) {
        result = *this;
        return;
    }
    IwVector3d lo(std::min(m_min.x, other.m_min.x), std::min(m_min.y, other.m_min.y),
                  std::min(m_min.z, other.m_min.z));
    IwVector3d hi(std::max(m_max.x, other.m_max.x), std::max(m_max.y, other.m_max.y),
                  std::max(m_max.z, other.m_max.z));
    result.SetMinMax(lo, hi);
}

void IwExtent3d::AddPoint(const IwVector3d& p) {
    if (IsEmpty()) {
        m_min = p;
        m_max = p;
        return;
    }
    m_min.Set(std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z));
    m_max.Set(std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z));
}

bool IwExtent3d::Contains(const IwVector3d& p) const {
    return p.x >= m_min.x && p.x <= m_max.x && p.y >= m_min.y && p.y <= m_max.y && p.z >= m_min.z &&
           p.z <= m_max.z;
}

void IwExtent3d::ComputeSphereBound(IwVector3d& centre, double& radius) const {
    if (IsEmpty()) {
        centre.Set(0.0, 0.0, 0.0);
        radius = 0.0;
        return;
    }
    centre = GetMid();
    radius = centre.DistanceBetween(m_max);
}

IwAxis2Placement::IwAxis2Placement(const IwVector3d& origin, const IwVector3d& xAxis, const IwVector3d& yAxis)
    : m_origin(origin) {
    IwVector3d x = xAxis;
    if (x.Unitize() != IW_SUCCESS) {
        x.Set(1, 0, 0);
    }
    IwVector3d y = yAxis - x * yAxis.Dot(x);
    if (y.Unitize() != IW_SUCCESS) {
        y = std::abs(x.x) < 0.9 ? IwVector3d(1, 0, 0) : IwVector3d(0, 1, 0);
        y = y - x * y.Dot(x);
        y.Unitize();
    }
    m_axes[0] = x;
    m_axes[1] = y;
    m_axes[2] = x.Cross(y);
}

void IwAxis2Placement::Translate(const IwVector3d& offset) {
    m_origin += offset;
}

IwStatus IwAxis2Placement::RotateAboutAxis(double angle, const IwVector3d& axisDirection) {
    IwVector3d k = axisDirection;
    if (k.Unitize() != IW_SUCCESS) {
        return IW_ERR_GENERAL;
    }
    double c = std::cos(angle);
    double s = std::sin(angle);
    // Rodrigues' rotation formula.
    auto rotate = [&](const IwVector3d& v) { return v * c + k.Cross(v) * s + k * (k.Dot(v) * (1.0 - c)); };
    m_origin = rotate(m_origin);
    for (IwVector3d& axis : m_axes) {
        axis = rotate(axis);
    }
    return IW_SUCCESS;
}

IwVector3d IwAxis2Placement::TransformVector(const IwVector3d& v) const {
    return m_axes[0] * v.x + m_axes[1] * v.y + m_axes[2] * v.z;
}

IwVector3d IwAxis2Placement::TransformPoint(const IwVector3d& p) const {
    return TransformVector(p) + m_origin;
}

void IwAxis2Placement::GetMatrix4x4(double m[16]) const {
    for (int column = 0; column < 3; ++column) {
        m[column * 4 + 0] = m_axes[column].x;
        m[column * 4 + 1] = m_axes[column].y;
        m[column * 4 + 2] = m_axes[column].z;
        m[column * 4 + 3] = 0.0;
    }
    m[12] = m_origin.x;
    m[13] = m_origin.y;
    m[14] = m_origin.z;
    m[15] = 1.0;
}
