#include "geometry/HomogeneousTransforms.h"

#include "numtext/CLocale.h"

#include <cmath>
#include <cstring>

namespace {

void TransformWithDivide(const double m[16], const double p[3], double out[3]) {
    double v[4];
    for (int r = 0; r < 4; ++r) {
        v[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    }
    if (v[3] != 0.0 && v[3] != 1.0) {
        v[0] /= v[3];
        v[1] /= v[3];
        v[2] /= v[3];
    }
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

void PrintRows(const double m[16], bool columnMajor, std::FILE* out) {
    numtext::CLocaleScope cLocale;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            std::fprintf(out, "%12.6f", columnMajor ? m[4 * c + r] : m[4 * r + c]);
        }
        std::fprintf(out, "\n");
    }
}

bool CheckRowVector(const NEWMAT::RowVector& v, const char* function) {
    const int n = v.Ncols();
    if (n == 3 || n == 4) {
        return true;
    }
    std::printf("%s: the row vector does not have\n3 or 4 elements (it has %d).\n", function, n);
    return false;
}

} // namespace

void M4x4Identity(double out[16]) {
    for (int i = 0; i < 16; ++i) {
        out[i] = (i % 5 == 0) ? 1.0 : 0.0;
    }
}

void M4x4Rotation(double angle, double axisX, double axisY, double axisZ, double out[16]) {
    const double n = std::sqrt(axisX * axisX + axisY * axisY + axisZ * axisZ);
    const double x = axisX / n, y = axisY / n, z = axisZ / n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    M4x4Identity(out);
    out[0] = x * x * t + c;
    out[1] = x * y * t - z * s;
    out[2] = x * z * t + y * s;
    out[4] = x * y * t + z * s;
    out[5] = y * y * t + c;
    out[6] = y * z * t - x * s;
    out[8] = x * z * t - y * s;
    out[9] = y * z * t + x * s;
    out[10] = z * z * t + c;
}

void M4x4Translation(double x, double y, double z, double out[16]) {
    M4x4Identity(out);
    out[3] = x;
    out[7] = y;
    out[11] = z;
}

void M4x4Scale(double x, double y, double z, double out[16]) {
    M4x4Identity(out);
    out[0] = x;
    out[5] = y;
    out[10] = z;
}

void M4x4AxisExchange(double out[16]) {
    static const double exchange[16] = {1, 0, 0, 0.5, 0, 0, 1, 0.5, 0, 1, 0, 0.5, 0, 0, 0, 1};
    std::memcpy(out, exchange, sizeof exchange);
}

void M4x4Multiply(const double a[16], const double b[16], double out[16]) {
    double product[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            product[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                                 a[4 * r + 3] * b[12 + c];
        }
    }
    std::memcpy(out, product, sizeof product);
}

void M4x4TimesVector(const double m[16], const double v[4], double out[4]) {
    double result[4];
    for (int r = 0; r < 4; ++r) {
        result[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2] + m[4 * r + 3] * v[3];
    }
    std::memcpy(out, result, sizeof result);
}

void M4x4TransformPoint(const double m[16], const double p[3], double out[3]) {
    TransformWithDivide(m, p, out);
}

void MatToM4x4(const NEWMAT::Matrix& m, double out[16]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[4 * r + c] = m(r + 1, c + 1);
        }
    }
}

NEWMAT::Matrix M4x4ToMat(const double m[16]) {
    NEWMAT::Matrix result(4, 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            result(r + 1, c + 1) = m[4 * r + c];
        }
    }
    return result;
}

void M4x4ToOpenGL(const double m[16], double gl[16]) {
    double transposed[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            transposed[4 * c + r] = m[4 * r + c];
        }
    }
    std::memcpy(gl, transposed, sizeof transposed);
}

void OpenGLToM4x4(const double gl[16], double out[16]) {
    M4x4ToOpenGL(gl, out);
}

NEWMAT::Matrix MatRotation(double angle, double axisX, double axisY, double axisZ) {
    double m[16];
    M4x4Rotation(angle, axisX, axisY, axisZ, m);
    return M4x4ToMat(m);
}

NEWMAT::Matrix MatTranslation(double x, double y, double z) {
    double m[16];
    M4x4Translation(x, y, z, m);
    return M4x4ToMat(m);
}

NEWMAT::Matrix MatScale(double x, double y, double z) {
    double m[16];
    M4x4Scale(x, y, z, m);
    return M4x4ToMat(m);
}

NEWMAT::Matrix MatAxisExchange() {
    double m[16];
    M4x4AxisExchange(m);
    return M4x4ToMat(m);
}

void MatTransformPoint(const NEWMAT::Matrix& m, const double p[3], double out[3]) {
    double a[16];
    MatToM4x4(m, a);
    TransformWithDivide(a, p, out);
}

void PrintM4x4(const double m[16], std::FILE* out) {
    std::fprintf(out, "M4x4 matrix:\n");
    PrintRows(m, false, out);
}

void PrintMatrix(const NEWMAT::Matrix& m, std::FILE* out) {
    std::fprintf(out, "Matrix matrix:\n");
    numtext::CLocaleScope cLocale;
    for (int r = 1; r <= m.Nrows(); ++r) {
        for (int c = 1; c <= m.Ncols(); ++c) {
            std::fprintf(out, "%12.6f", m(r, c));
        }
        std::fprintf(out, "\n");
    }
}

void PrintOpenGL(const double gl[16], std::FILE* out) {
    std::fprintf(out, "OpenGL matrix:\n");
    PrintRows(gl, true, out);
}

double rvLength(const NEWMAT::RowVector& v) {
    if (!CheckRowVector(v, "rvLength")) {
        return 0.0;
    }
    return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
}

void rvUnitize(NEWMAT::RowVector& v) {
    if (!CheckRowVector(v, "rvUnitize")) {
        return;
    }
    const double length = rvLength(v);
    if (length > 0.0) {
        v(1) /= length;
        v(2) /= length;
        v(3) /= length;
    }
}

void rvNormalize(NEWMAT::RowVector& v) {
    if (!CheckRowVector(v, "rvNormalize")) {
        return;
    }
    if (v.Ncols() == 3) {
        rvUnitize(v);
        return;
    }
    const double w = v(4);
    if (w != 0.0) {
        for (int i = 1; i <= 4; ++i) {
            v(i) /= w;
        }
    }
}
