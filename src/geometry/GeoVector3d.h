#pragma once

#include <cmath>

// Point or vector of three doubles, x, y, z in this order: the layout of the geometry kit's 3-D vector,
// so plain three-double functions work on its Data().
struct GeoVector3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    GeoVector3d() = default;
    GeoVector3d(double newX, double newY, double newZ) : x(newX), y(newY), z(newZ) {}

    double* Data() { return &x; }
    const double* Data() const { return &x; }
    double operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
    double& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }

    GeoVector3d operator+(const GeoVector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    GeoVector3d operator-(const GeoVector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    GeoVector3d operator-() const { return {-x, -y, -z}; }
    GeoVector3d operator*(double f) const { return {x * f, y * f, z * f}; }
    bool operator==(const GeoVector3d&) const = default;

    double Dot(const GeoVector3d& o) const { return x * o.x + y * o.y + z * o.z; }
    GeoVector3d Cross(const GeoVector3d& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double LengthSquared() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(LengthSquared()); }
    // Scales to unit length; a zero vector stays zero.
    GeoVector3d& Unitize() {
        const double length = Length();
        if (length > 0.0) {
            x /= length;
            y /= length;
            z /= length;
        }
        return *this;
    }
};

static_assert(sizeof(GeoVector3d) == 3 * sizeof(double), "GeoVector3d holds exactly three doubles");
