#pragma once

#include <random>

// Functions on plain points of three doubles (x, y, z) and of two doubles (x, y). Outputs may be the
// same array as an input.

void VecDifference(const double a[3], const double b[3], double out[3]);
void VecScale(double factor, const double v[3], double out[3]);
// out = v / |v|. A zero vector divides by zero; pass nonzero directions.
void VecNormalize(const double v[3], double out[3]);
double VecLengthSquared(const double v[3]);

void VecSum(const double a[3], const double b[3], double out[3]);
void VecDivide(const double v[3], double divisor, double out[3]);
double VecDot(const double a[3], const double b[3]);
void VecCross(const double a[3], const double b[3], double out[3]);
double VecLength(const double v[3]);
double VecDistance(const double a[3], const double b[3]);
void VecZero(double v[3]);
// Scales v to unit length in place; a zero vector is left as it is.
void VecUnitize(double v[3]);
// A random unit vector: points drawn uniformly from the cube [-1, 1]^3 until one lies inside the unit
// ball (and not at its centre), then scaled to unit length.
void VecRandomUnit(std::mt19937& random, double out[3]);

// Rotation by angle (radians, counter-clockwise).
void Vec2Rotate(const double v[2], double angle, double out[2]);
void Vec2Difference(const double a[2], const double b[2], double out[2]);
void Vec2Sum(const double a[2], const double b[2], double out[2]);
void Vec2Scale(double factor, const double v[2], double out[2]);
// out = v / |v|; a zero vector is copied unchanged.
void Vec2Normalize(const double v[2], double out[2]);
double Vec2Length(const double v[2]);
double Vec2Distance(const double a[2], const double b[2]);

// The apex C of the triangle with base A-B, |C - A| = sideA and |C - B| = sideB, on the left of the
// direction from A to B (law of cosines). False, with out unchanged, when no such triangle exists.
bool TriangleApex(const double a[2], const double b[2], double sideA, double sideB, double out[2]);
