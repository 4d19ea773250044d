#pragma once

#include <cmath>

// Two-dimensional vector of doubles (parameter-space points of surfaces).
class IwVector2d {
public:
    double x = 0.0;
    double y = 0.0;

    IwVector2d() = default;
    IwVector2d(double xValue, double yValue) : x(xValue), y(yValue) {}

    void Set(double xValue, double yValue) {
        x = xValue;
        y = yValue;
    }
    IwVector2d operator+(const IwVector2d& o) const { return {x + o.x, y + o.y}; }
    IwVector2d operator-(const IwVector2d& o) const { return {x - o.x, y - o.y}; }
    IwVector2d operator*(double s) const { return {x * s, y * s}; }
    bool operator==(const IwVector2d& o) const { return x == o.x && y == o.y; }
    double Dot(const IwVector2d& o) const { return x * o.x + y * o.y; }
    double Length() const { return std::sqrt(x * x + y * y); }
};

using IwPoint2d = IwVector2d;
