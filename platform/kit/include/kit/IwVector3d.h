#pragma once

#include "kit/IwStatus.h"

#include <cmath>

// Three-dimensional vector of doubles: the kit's point and direction type.
class IwVector3d {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    IwVector3d() = default;
    IwVector3d(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}

    void Set(double xValue, double yValue, double zValue) {
        x = xValue;
        y = yValue;
        z = zValue;
    }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    IwVector3d operator+(const IwVector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    IwVector3d operator-(const IwVector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    IwVector3d operator-() const { return {-x, -y, -z}; }
    IwVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    IwVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    IwVector3d& operator+=(const IwVector3d& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    IwVector3d& operator-=(const IwVector3d& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    IwVector3d& operator*=(double s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const IwVector3d& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const IwVector3d& o) const { return !(*this == o); }

    double Dot(const IwVector3d& o) const { return x * o.x + y * o.y + z * o.z; }
    IwVector3d Cross(const IwVector3d& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double LengthSquared() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(LengthSquared()); }

    // Scales the vector to unit length; a zero vector is left as it is and gives IW_ERR_GENERAL.
    IwStatus Unitize();
    double DistanceBetween(const IwVector3d& other) const { return (*this - other).Length(); }
    // Angle to the other vector in radians, 0..pi; 0 when either vector is zero.
    double AngleBetween(const IwVector3d& other) const;
};

inline IwVector3d operator*(double s, const IwVector3d& v) {
    return v * s;
}

using IwPoint3d = IwVector3d;
