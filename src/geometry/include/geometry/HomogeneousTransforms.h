#pragma once

#include <newmat.h>

#include <cstdio>

// 4 x 4 homogeneous transforms in two forms: newmat matrices (4 x 4, indices from 1) and arrays of 16
// doubles in row-major order. Points are columns on the right: p' = M * p. OpenGL arrays are the same
// matrix in column-major order.

NEWMAT::Matrix MatRotation(double angle, double axisX, double axisY, double axisZ);
NEWMAT::Matrix MatTranslation(double x, double y, double z);
NEWMAT::Matrix MatScale(double x, double y, double z);
// Exchanges the y and z axes and offsets every axis by half a unit.
NEWMAT::Matrix MatAxisExchange();
// p' = M * (p, 1), divided by w when w is neither 0 nor 1. M must be 4 x 4.
void MatTransformPoint(const NEWMAT::Matrix& m, const double p[3], double out[3]);

void M4x4Rotation(double angle, double axisX, double axisY, double axisZ, double out[16]);
void M4x4Translation(double x, double y, double z, double out[16]);
void M4x4Scale(double x, double y, double z, double out[16]);
void M4x4AxisExchange(double out[16]);
void M4x4Identity(double out[16]);
// out = a * b; out may be a or b.
void M4x4Multiply(const double a[16], const double b[16], double out[16]);
// out = m * v on a 4-vector; out may be v.
void M4x4TimesVector(const double m[16], const double v[4], double out[4]);
// p' = M * (p, 1), divided by w when w is neither 0 nor 1; out may be p.
void M4x4TransformPoint(const double m[16], const double p[3], double out[3]);

// Copies between the forms. The matrix must be 4 x 4.
void MatToM4x4(const NEWMAT::Matrix& m, double out[16]);
NEWMAT::Matrix M4x4ToMat(const double m[16]);
void M4x4ToOpenGL(const double m[16], double gl[16]);
void OpenGLToM4x4(const double gl[16], double out[16]);

void PrintM4x4(const double m[16], std::FILE* out = stdout);
void PrintMatrix(const NEWMAT::Matrix& m, std::FILE* out = stdout);
void PrintOpenGL(const double gl[16], std::FILE* out = stdout);

// Row vectors of 3 elements, or 4 (homogeneous, the last element w). Other sizes print a message and
// give 0 or leave the vector unchanged.
// Length of the first three elements.
double rvLength(const NEWMAT::RowVector& v);
// Scales the first three elements to unit length in place; w is kept. A zero vector stays zero.
void rvUnitize(NEWMAT::RowVector& v);
// Homogeneous normalisation in place: a 4-vector is divided by w when w is not 0; a 3-vector is
// scaled to unit length.
void rvNormalize(NEWMAT::RowVector& v);
