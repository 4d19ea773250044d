// LU decomposition with row pivoting, singular value decomposition (Golub-Kahan-Reinsch), solves and
// the pseudo-inverse. Elements stay float; scalars in between are double.
#include "sml/SMLXDecompose.h"

#include "sml/SMLMath.h"
#include "sml/SMLXReport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The permutation is n 16-bit integers packed into row 0's float storage.
void SetPivot(SMLXMatrix& idxm, int k, int row) {
    const int16_t value = static_cast<int16_t>(row);
    std::memcpy(reinterpret_cast<char*>(idxm.data) + k * sizeof(int16_t), &value, sizeof value);
}

double Magnitude(double x) {
    return SMLAbs(static_cast<float>(x));
}

bool Negligible(double x, double norm) {
    return Magnitude(x) + norm == norm;
}

} // namespace

int SMLXPivotRow(const SMLXMatrix& idxm, int k) {
    int16_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(idxm.data) + k * sizeof(int16_t), sizeof value);
    return value;
}

double SMLXHypot(double a, double b) {
    const double absA = SMLAbs(static_cast<float>(a));
    const double absB = SMLAbs(static_cast<float>(b));
    if (absA > absB) {
        const double r = absB / absA;
        return absA * SMLSqrt(static_cast<float>(1.0 + r * r));
    }
    if (absB == 0.0) {
        return 0.0;
    }
    const double r = absA / absB;
    return absB * SMLSqrt(static_cast<float>(1.0 + r * r));
}

bool SMLXMatrix::LUDecompose(SMLXMatrix& idxm, double& determinant) {
    SMLX_REQUIRE(nrows() == ncols(), "nrows() == ncols()");
    const int n = nr;
    idxm.Resize(2, static_cast<int16_t>(n));
    for (int k = 0; k < n; ++k) {
        SetPivot(idxm, k, k);
    }
    determinant = 1.0;
    if (n == 0) {
        return true;
    }
    auto A = [&](int i, int j) -> float& { return data[i * n + j]; };
    auto p = [&](int k) { return SMLXPivotRow(idxm, k); };
    for (int c = 0; c + 1 < n; ++c) {
        for (int j = c + 1; j < n; ++j) {
            if (SMLAbs(A(p(c), c)) < SMLAbs(A(p(j), c))) {
                const int swap = p(c);
                SetPivot(idxm, c, p(j));
                SetPivot(idxm, j, swap);
                determinant = -determinant;
            }
        }
        const float pivot = A(p(c), c);
        if (pivot == 0.0f) {
            return false;
        }
        determinant *= pivot;
        for (int k = c + 1; k < n; ++k) {
            A(p(k), c) /= A(p(c), c);
            for (int l = c + 1; l < n; ++l) {
                A(p(k), l) -= A(p(k), c) * A(p(c), l);
            }
        }
    }
    determinant *= A(p(n - 1), n - 1);
    return determinant != 0.0;
}

void SMLXMatrix::LUSolve(SMLXMatrix& idxm, SMLXMatrix& bx) const {
    SMLX_REQUIRE(nrows() == ncols(), "nrows() == ncols()");
    SMLX_REQUIRE(idxm.ncols() == ncols() && idxm.nrows() == 2,
                 "idxm.ncols() == ncols() && idxm.nrows() == 2");
    SMLX_REQUIRE(bx.nrows() == nrows() && bx.ncols() == 1, "bx.nrows() == nrows() && bx.ncols() == 1");
    const int n = nr;
    if (n == 0) {
        return;
    }
    auto A = [&](int i, int j) { return data[i * n + j]; };
    auto p = [&](int k) { return SMLXPivotRow(idxm, k); };
    float* y = idxm[1];
    float* x = bx.data;
    y[0] = x[p(0)];
    for (int i = 1; i < n; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < i; ++j) {
            sum += A(p(i), j) * y[j];
        }
        y[i] = x[p(i)] - sum;
    }
    x[n - 1] = y[n - 1] / A(p(n - 1), n - 1);
    for (int i = n - 2; i >= 0; --i) {
        float sum = 0.0f;
        for (int j = i + 1; j < n; ++j) {
            sum += A(p(i), j) * x[j];
        }
        x[i] = (y[i] - sum) / A(p(i), i);
    }
}

bool SMLXMatrix::SVD(SMLXMatrix& W, SMLXMatrix& V, SMLXMatrix& work) {
    const int m = nr, n = nc;
    work.Resize(1, static_cast<int16_t>(n));
    work.Zero();
    if (m < n) {
        return false;
    }
    W.Resize(static_cast<int16_t>(n), static_cast<int16_t>(n));
    W.Zero();
    V.Resize(static_cast<int16_t>(n), static_cast<int16_t>(n));
    V.Zero();
    double norm = 0.0;
    Bidiagonalize(W, work, norm);
    AccumulateTransforms(V, work);
    AccumulateLeftTransforms(W);
    return Diagonalize(W, V, work, norm);
}

// Householder reduction to bidiagonal form: diagonal into W, superdiagonal into work.
void SMLXMatrix::Bidiagonalize(SMLXMatrix& W, SMLXMatrix& work, double& norm) {
    const int m = nr, n = nc;
    auto A = [&](int i, int j) -> float& { return data[i * n + j]; };
    auto w = [&](int i) -> float& { return W.data[i * n + i]; };
    float* e = work.data;
    double g = 0.0, scale = 0.0;
    for (int i = 0; i < n; ++i) {
        const int l = i + 1;
        e[i] = static_cast<float>(scale * g);
        double s = 0.0;
        g = scale = 0.0;
        if (i < m) {
            for (int k = i; k < m; ++k) {
                scale += SMLAbs(A(k, i));
            }
            if (scale != 0.0) {
                for (int k = i; k < m; ++k) {
                    A(k, i) = static_cast<float>(A(k, i) / scale);
                    s += double(A(k, i)) * A(k, i);
                }
                const double f = A(i, i);
                const double root = SMLSqrt(static_cast<float>(s));
                g = f >= 0.0 ? -root : root;
                const double h = f * g - s;
                A(i, i) = static_cast<float>(f - g);
                for (int j = l; j < n; ++j) {
                    double t = 0.0;
                    for (int k = i; k < m; ++k) {
                        t += double(A(k, i)) * A(k, j);
                    }
                    const double factor = t / h;
                    for (int k = i; k < m; ++k) {
                        A(k, j) = static_cast<float>(A(k, j) + factor * A(k, i));
                    }
                }
                for (int k = i; k < m; ++k) {
                    A(k, i) = static_cast<float>(A(k, i) * scale);
                }
            }
        }
        w(i) = static_cast<float>(scale * g);
        s = 0.0;
        g = scale = 0.0;
        if (i < m && i != n - 1) {
            for (int k = l; k < n; ++k) {
                scale += SMLAbs(A(i, k));
            }
            if (scale != 0.0) {
                for (int k = l; k < n; ++k) {
                    A(i, k) = static_cast<float>(A(i, k) / scale);
                    s += double(A(i, k)) * A(i, k);
                }
                const double f = A(i, l);
                const double root = SMLSqrt(static_cast<float>(s));
                g = f >= 0.0 ? -root : root;
                const double h = f * g - s;
                A(i, l) = static_cast<float>(f - g);
                for (int k = l; k < n; ++k) {
                    e[k] = static_cast<float>(A(i, k) * (1.0 / h));
                }
                for (int j = l; j < m; ++j) {
                    double t = 0.0;
                    for (int k = l; k < n; ++k) {
                        t += double(A(j, k)) * A(i, k);
                    }
                    for (int k = l; k < n; ++k) {
                        A(j, k) = static_cast<float>(A(j, k) + t * e[k]);
                    }
                }
                for (int k = l; k < n; ++k) {
                    A(i, k) = static_cast<float>(A(i, k) * scale);
                }
            }
        }
        norm = std::max(norm, double(SMLAbs(w(i))) + double(SMLAbs(e[i])));
    }
}

// Right-hand transformations into V.
void SMLXMatrix::AccumulateTransforms(SMLXMatrix& V, const SMLXMatrix& work) {
    const int n = nc;
    auto A = [&](int i, int j) { return data[i * n + j]; };
    auto v = [&](int i, int j) -> float& { return V.data[i * n + j]; };
    const float* e = work.data;
    double g = 0.0;
    for (int i = n - 1; i >= 0; --i) {
        const int l = i + 1;
        if (i < n - 1) {
            if (g != 0.0) {
                for (int j = l; j < n; ++j) {
                    v(j, i) = static_cast<float>((double(A(i, j)) / A(i, l)) / g);
                }
                for (int j = l; j < n; ++j) {
                    double t = 0.0;
                    for (int k = l; k < n; ++k) {
                        t += double(A(i, k)) * v(k, j);
                    }
                    for (int k = l; k < n; ++k) {
                        v(k, j) = static_cast<float>(v(k, j) + t * v(k, i));
                    }
                }
            }
            for (int j = l; j < n; ++j) {
                v(i, j) = v(j, i) = 0.0f;
            }
        }
        v(i, i) = 1.0f;
        g = e[i];
    }
}

// Left-hand transformations: this matrix becomes U.
void SMLXMatrix::AccumulateLeftTransforms(const SMLXMatrix& W) {
    const int m = nr, n = nc;
    auto A = [&](int i, int j) -> float& { return data[i * n + j]; };
    for (int i = n - 1; i >= 0; --i) {
        const int l = i + 1;
        double g = W.data[i * n + i];
        for (int j = l; j < n; ++j) {
            A(i, j) = 0.0f;
        }
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                double t = 0.0;
                for (int k = l; k < m; ++k) {
                    t += double(A(k, i)) * A(k, j);
                }
                const double f = (t / A(i, i)) * g;
                for (int k = i; k < m; ++k) {
                    A(k, j) = static_cast<float>(A(k, j) + f * A(k, i));
                }
            }
            for (int j = i; j < m; ++j) {
                A(j, i) = static_cast<float>(A(j, i) * g);
            }
        } else {
            for (int j = i; j < m; ++j) {
                A(j, i) = 0.0f;
            }
        }
        A(i, i) = static_cast<float>(A(i, i) + 1.0);
    }
}

// Implicit-shift QR iteration on the bidiagonal form.
bool SMLXMatrix::Diagonalize(SMLXMatrix& W, SMLXMatrix& V, SMLXMatrix& work, double norm) {
    const int m = nr, n = nc;
    auto A = [&](int i, int j) -> float& { return data[i * n + j]; };
    auto v = [&](int i, int j) -> float& { return V.data[i * n + j]; };
    auto w = [&](int i) -> float& { return W.data[i * n + i]; };
    float* e = work.data;
    auto rotate = [](float& first, float& second, double c, double s) {
        const double y = first, z = second;
        first = static_cast<float>(y * c + z * s);
        second = static_cast<float>(z * c - y * s);
    };
    for (int k = n - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool cancel = true;
            int l = k;
            for (; l >= 0; --l) {
                // Row 0 has no superdiagonal element (e[0] stays 0), so the search ends there.
                if (l == 0 || Negligible(e[l], norm)) {
                    cancel = false;
                    break;
                }
                if (Negligible(w(l - 1), norm)) {
                    break;
                }
            }
            if (cancel) {
                const int nm = l - 1;
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * e[i];
                    e[i] = static_cast<float>(c * e[i]);
                    if (Negligible(f, norm)) {
                        break;
                    }
                    const double g = w(i);
                    const double h = SMLXHypot(f, g);
                    w(i) = static_cast<float>(h);
                    c = g / h;
                    s = -f / h;
                    for (int j = 0; j < m; ++j) {
                        rotate(A(j, nm), A(j, i), c, s);
                    }
                }
            }
            double z = w(k);
            if (l == k) {
                if (z < 0.0) {
                    w(k) = static_cast<float>(-z);
                    for (int j = 0; j < n; ++j) {
                        v(j, k) = -v(j, k);
                    }
                }
                break;
            }
            if (its == 30) {
                return false;
            }
            double x = w(l);
            const int nm = k - 1;
            double y = w(nm);
            double g = e[nm];
            double h = e[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = SMLXHypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0.0 ? g : -g))) - h)) / x;
            double c = 1.0, s = 1.0;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = e[i];
                y = w(i);
                h = s * g;
                g = c * g;
                z = SMLXHypot(f, h);
                e[j] = static_cast<float>(z);
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y = y * c;
                for (int r = 0; r < n; ++r) {
                    rotate(v(r, j), v(r, i), c, s);
                }
                z = SMLXHypot(f, h);
                w(j) = static_cast<float>(z);
                if (z != 0.0) {
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int r = 0; r < m; ++r) {
                    rotate(A(r, j), A(r, i), c, s);
                }
            }
            e[l] = 0.0f;
            e[k] = static_cast<float>(f);
            w(k) = static_cast<float>(x);
        }
    }
    return true;
}

void SMLXMatrix::SVDSolve(const SMLXMatrix& U, const SMLXMatrix& W, const SMLXMatrix& V, const SMLXMatrix& b,
                          SMLXMatrix& work) {
    const int nrow = U.nr, ncol = U.nc;
    SMLX_REQUIRE(
        ncol == W.nrows() && ncol == W.ncols() && ncol == V.nrows() && ncol == V.ncols() && nrow == b.nrows(),
        "ncol == W.nrows() && ncol == W.ncols() && ncol == V.nrows() && ncol == V.ncols() && nrow == "
        "b.nrows()");
    SMLX_REQUIRE(this != &U && this != &W && this != &V && this != &b && &work != &U && &work != &W &&
                     &work != &V && &work != &b && &work != this,
                 "solution, work and operands are distinct");
    work.Resize(1, static_cast<int16_t>(ncol));
    Resize(static_cast<int16_t>(ncol), 1);
    float* t = work.data;
    for (int i = 0; i < ncol; ++i) {
        double s = 0.0;
        const float wi = W.data[i * ncol + i];
        if (wi != 0.0f) {
            for (int j = 0; j < nrow; ++j) {
                s += double(U.data[j * ncol + i]) * b.data[j * b.nc];
            }
            s /= wi;
        }
        t[i] = static_cast<float>(s);
    }
    for (int j = 0; j < ncol; ++j) {
        double s = 0.0;
        for (int k = 0; k < ncol; ++k) {
            s += double(V.data[j * ncol + k]) * t[k];
        }
        data[j] = static_cast<float>(s);
    }
}

void SMLXMatrix::PseudoInverse(const SMLXMatrix& U, const SMLXMatrix& W, SMLXMatrix& V) {
    SMLX_REQUIRE(U.ncols() == W.ncols() && W.nrows() == W.ncols() && W.ncols() == V.nrows() &&
                     W.ncols() == V.ncols(),
                 "U.ncols() == W.ncols() && W.nrows() == W.ncols() && W.ncols() == V.nrows() && W.ncols() == "
                 "V.ncols()");
    Resize(U.nc, U.nr);
    const int n = W.nc;
    for (int i = 0; i < n; ++i) {
        const float d = W.data[i * n + i];
        const float r = d >= 1.1920929e-7f ? 1.0f / d : 0.0f;
        for (int row = 0; row < n; ++row) {
            V.data[row * n + i] *= r;
        }
    }
    Product(V, U, false, true);
}

void SMLXMatrix::NotImplemented(const SMLXMatrix&, const SMLXMatrix&, const SMLXMatrix&) {
    SMLX_CHECK(false, "0");
}
