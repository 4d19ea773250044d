#pragma once

#include "kit/IwVector2d.h"
#include "kit/IwVector3d.h"

// Parameter interval [min, max].
class IwExtent1d {
public:
    IwExtent1d() = default;
    IwExtent1d(double minValue, double maxValue) : m_min(minValue), m_max(maxValue) {}

    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    void SetMinMax(double minValue, double maxValue) {
        m_min = minValue;
        m_max = maxValue;
    }
    double GetLength() const { return m_max - m_min; }
    double GetMid() const { return 0.5 * (m_min + m_max); }
    // The parameter at fraction t of the interval (0 gives min, 1 gives max).
    double Evaluate(double t) const { return m_min + t * (m_max - m_min); }
    bool Contains(double value) const { return value >= m_min && value <= m_max; }
    bool operator==(const IwExtent1d& o) const { return m_min == o.m_min && m_max == o.m_max; }

private:
    double m_min = 0.0;
    double m_max = 0.0;
};

// Rectangle of a surface's parameter space: u from GetMin().x to GetMax().x, v likewise in y.
class IwExtent2d {
public:
    IwExtent2d() = default;
    IwExtent2d(const IwVector2d& minValue, const IwVector2d& maxValue) : m_min(minValue), m_max(maxValue) {}
    IwExtent2d(double uMin, double vMin, double uMax, double vMax) : m_min(uMin, vMin), m_max(uMax, vMax) {}

    const IwVector2d& GetMin() const { return m_min; }
    const IwVector2d& GetMax() const { return m_max; }
    void SetMinMax(const IwVector2d& minValue, const IwVector2d& maxValue) {
        m_min = minValue;
        m_max = maxValue;
    }
    IwExtent1d GetUInterval() const { return {m_min.x, m_max.x}; }
    IwExtent1d GetVInterval() const { return {m_min.y, m_max.y}; }
    bool operator==(const IwExtent2d& o) const { return m_min == o.m_min && m_max == o.m_max; }

private:
    IwVector2d m_min;
    IwVector2d m_max;
};

// Axis-aligned box. Default construction gives the empty extent, which encloses nothing; a union with it
// yields the other extent.
class IwExtent3d {
public:
    IwExtent3d();
    IwExtent3d(const IwVector3d& minValue, const IwVector3d& maxValue) : m_min(minValue), m_max(maxValue) {}

    bool IsEmpty() const { return m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z; }
    const IwVector3d& GetMin() const { return m_min; }
    const IwVector3d& GetMax() const { return m_max; }
    void SetMinMax(const IwVector3d& minValue, const IwVector3d& maxValue) {
        m_min = minValue;
        m_max = maxValue;
    }
    void SetEmpty() { *this = IwExtent3d(); }

    // result = the smallest extent enclosing this one and other (result may be this or other).
    void Union(const IwExtent3d& other, IwExtent3d& result) const;
    // Grows this extent to enclose the point.
    void AddPoint(const IwVector3d& point);
    bool Contains(const IwVector3d& point) const;
    IwVector3d GetMid() const { return (m_min + m_max) * 0.5; }
    IwVector3d GetSize() const { return IsEmpty() ? IwVector3d() : m_max - m_min; }

    // Centre of the extent and the distance from it to the maximum corner. The empty extent gives the
    // origin and radius 0.
    void ComputeSphereBound(IwVector3d& centre, double& radius) const;

private:
    IwVector3d m_min;
    IwVector3d m_max;
};
