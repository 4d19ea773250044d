#include "geometry/VectorFunctions.h"

#include <cmath>

void VecDifference(const double a[3], const double b[3], double out[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void VecScale(double factor, const double v[3], double out[3]) {
    out[0] = factor * v[0];
    out[1] = factor * v[1];
    out[2] = factor * v[2];
}

void VecNormalize(const double v[3], double out[3]) {
    const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    out[0] = v[0] / d;
    out[1] = v[1] / d;
    out[2] = v[2] / d;
}

double VecLengthSquared(const double v[3]) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

void VecSum(const double a[3], const double b[3], double out[3]) {
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
    out[2] = a[2] + b[2];
}

void VecDivide(const double v[3], double divisor, double out[3]) {
    out[0] = v[0] / divisor;
    out[1] = v[1] / divisor;
    out[2] = v[2] / divisor;
}

double VecDot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void VecCross(const double a[3], const double b[3], double out[3]) {
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

double VecLength(const double v[3]) {
    return std::sqrt(VecLengthSquared(v));
}

double VecDistance(const double a[3], const double b[3]) {
    double d[3];
    VecDifference(a, b, d);
    return VecLength(d);
}

void VecZero(double v[3]) {
    v[0] = v[1] = v[2] = 0.0;
}

void VecUnitize(double v[3]) {
    const double length = VecLength(v);
    if (length > 0.0) {
        VecDivide(v, length, v);
    }
}

void VecRandomUnit(std::mt19937& random, double out[3]) {
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    double p[3];
    double lengthSquared;
    do {
        p[0] = coordinate(random);
        p[1] = coordinate(random);
        p[2] = coordinate(random);
        lengthSquared = VecLengthSquared(p);
    } while (lengthSquared > 1.0 || lengthSquared < 1e-12);
    VecDivide(p, std::sqrt(lengthSquared), out);
}

void Vec2Rotate(const double v[2], double angle, double out[2]) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double x = c * v[0] - s * v[1];
    const double y = s * v[0] + c * v[1];
    out[0] = x;
    out[1] = y;
}

void Vec2Difference(const double a[2], const double b[2], double out[2]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
}

void Vec2Sum(const double a[2], const double b[2], double out[2]) {
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
}

void Vec2Scale(double factor, const double v[2], double out[2]) {
    out[0] = factor * v[0];
    out[1] = factor * v[1];
}

void Vec2Normalize(const double v[2], double out[2]) {
    const double length = Vec2Length(v);
    if (length > 0.0) {
        out[0] = v[0] / length;
        out[1] = v[1] / length;
    } else {
        out[0] = v[0];
        out[1] = v[1];
    }
}

double Vec2Length(const double v[2]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1]);
}

double Vec2Distance(const double a[2], const double b[2]) {
    double d[2];
    Vec2Difference(a, b, d);
    return Vec2Length(d);
}

bool TriangleApex(const double a[2], const double b[2], double sideA, double sideB, double out[2]) {
    double base[2];
    Vec2Difference(b, a, base);
    const double baseLength = Vec2Length(base);
    if (baseLength <= 0.0 || sideA <= 0.0 || sideB < 0.0) {
        return false;
    }
    const double cosine =
        (sideA * sideA + baseLength * baseLength - sideB * sideB) / (2.0 * sideA * baseLength);
    // Rounding may push a flat triangle's cosine just past +-1.
    constexpr double kSlack = 1e-12;
    if (cosine < -1.0 - kSlack || cosine > 1.0 + kSlack) {
        return false;
    }
    double direction[2];
    Vec2Scale(sideA / baseLength, base, direction);
    Vec2Rotate(direction, std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))), direction);
    Vec2Sum(a, direction, out);
    return true;
}
