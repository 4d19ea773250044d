// Shape kernels of the matrix library against its generic routines and against Eigen fixed-size
// matrices, measured in the same run. After the runs a table gives, per operation, the median time of
// the shape kernel divided by the median time of each peer (below 1 means the kernel is faster).
#include "sml/SMLXDispatch.h"
#include "sml/SMLXInverse.h"
#include "sml/SMLXMatrix.h"

#include "benchsupport/Summary.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

void Randomise(SMLXMatrix& M, int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    M.Resize(static_cast<int16_t>(rows), static_cast<int16_t>(cols));
    for (int e = 0; e < rows * cols; ++e) {
        M.data[e] = u(rng) + (rows == cols && e % (cols + 1) == 0 ? float(rows) : 0.0f);
    }
}

template <int R, int C>
using EigenMatrix = Eigen::Matrix<float, R, C, (C == 1 && R != 1) ? Eigen::ColMajor : Eigen::RowMajor>;

template <int R, int C>
EigenMatrix<R, C> ToEigen(const SMLXMatrix& M) {
    EigenMatrix<R, C> E;
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < C; ++j) {
            E(i, j) = M.data[i * C + j];
        }
    }
    return E;
}

// Product R x C times C x P.
template <int R, int C, int P>
void ProductKernel(benchmark::State& state) {
    SMLXMatrix A, B;
    Randomise(A, R, C, 1);
    Randomise(B, C, P, 2);
    const SMLXBinaryFn kernel = ProductTable[0][R][C][P];
    for (auto _ : state) {
        subExpressionsCount = 0;
        SMLXMatrix& T = kernel(A, B);
        benchmark::DoNotOptimize(T.data);
        benchmark::ClobberMemory();
    }
}

template <int R, int C, int P>
void ProductGeneric(benchmark::State& state) {
    SMLXMatrix A, B, T;
    Randomise(A, R, C, 1);
    Randomise(B, C, P, 2);
    for (auto _ : state) {
        T.Product(A, B, false, false);
        benchmark::DoNotOptimize(T.data);
        benchmark::ClobberMemory();
    }
}

template <int R, int C, int P>
void ProductEigen(benchmark::State& state) {
    SMLXMatrix A0, B0;
    Randomise(A0, R, C, 1);
    Randomise(B0, C, P, 2);
    const EigenMatrix<R, C> A = ToEigen<R, C>(A0);
    const EigenMatrix<C, P> B = ToEigen<C, P>(B0);
    EigenMatrix<R, P> T;
    for (auto _ : state) {
        benchmark::DoNotOptimize(A.data());
        benchmark::DoNotOptimize(B.data());
        T.noalias() = A * B;
        benchmark::DoNotOptimize(T.data());
        benchmark::ClobberMemory();
    }
}

template <int R, int C>
void SumKernel(benchmark::State& state) {
    SMLXMatrix A, B;
    Randomise(A, R, C, 1);
    Randomise(B, R, C, 2);
    const SMLXBinaryFn kernel = SumTable[R][C];
    for (auto _ : state) {
        subExpressionsCount = 0;
        SMLXMatrix& T = kernel(A, B);
        benchmark::DoNotOptimize(T.data);
        benchmark::ClobberMemory();
    }
}

template <int R, int C>
void SumGeneric(benchmark::State& state) {
    SMLXMatrix A, B;
    Randomise(A, R, C, 1);
    Randomise(B, R, C, 2);
    for (auto _ : state) {
        SMLXMatrix& T = GenericSum(A, B);
        benchmark::DoNotOptimize(T.data);
        benchmark::ClobberMemory();
    }
}

template <int R, int C>
void SumEigen(benchmark::State& state) {
    SMLXMatrix A0, B0;
    Randomise(A0, R, C, 1);
    Randomise(B0, R, C, 2);
    const EigenMatrix<R, C> A = ToEigen<R, C>(A0), B = ToEigen<R, C>(B0);
    EigenMatrix<R, C> T;
    for (auto _ : state) {
        benchmark::DoNotOptimize(A.data());
        T.noalias() = A + B;
        benchmark::DoNotOptimize(T.data());
        benchmark::ClobberMemory();
    }
}

template <int N>
void InverseKernel(benchmark::State& state) {
    SMLXMatrix A, T;
    Randomise(A, N, N, 3);
    T = A;
    for (auto _ : state) {
        GenericCopy(T, A);
        benchmark::DoNotOptimize(InverseTable[N](T));
        benchmark::ClobberMemory();
    }
}

template <int N>
void InverseGeneric(benchmark::State& state) {
    SMLXMatrix A, T;
    Randomise(A, N, N, 3);
    T = A;
    for (auto _ : state) {
        GenericCopy(T, A);
        benchmark::DoNotOptimize(SMLXInvertGeneral(T));
        benchmark::ClobberMemory();
    }
}

template <int N>
void InverseEigen(benchmark::State& state) {
    SMLXMatrix A0;
    Randomise(A0, N, N, 3);
    const EigenMatrix<N, N> A = ToEigen<N, N>(A0);
    EigenMatrix<N, N> T;
    for (auto _ : state) {
        benchmark::DoNotOptimize(A.data());
        T = A.inverse();
        benchmark::DoNotOptimize(T.data());
        benchmark::ClobberMemory();
    }
}

#define PRODUCT(R, C, P)                                                                                     \
    BENCHMARK(ProductKernel<R, C, P>)->Name("product_" #R "x" #C "x" #P "/kernel");                          \
    BENCHMARK(ProductGeneric<R, C, P>)->Name("product_" #R "x" #C "x" #P "/generic");                        \
    BENCHMARK(ProductEigen<R, C, P>)->Name("product_" #R "x" #C "x" #P "/eigen");

#define SUM(R, C)                                                                                            \
    BENCHMARK(SumKernel<R, C>)->Name("sum_" #R "x" #C "/kernel");                                            \
    BENCHMARK(SumGeneric<R, C>)->Name("sum_" #R "x" #C "/generic");                                          \
    BENCHMARK(SumEigen<R, C>)->Name("sum_" #R "x" #C "/eigen");

#define INVERSE(N)                                                                                           \
    BENCHMARK(InverseKernel<N>)->Name("inverse_" #N "/kernel");                                              \
    BENCHMARK(InverseGeneric<N>)->Name("inverse_" #N "/generic");                                            \
    BENCHMARK(InverseEigen<N>)->Name("inverse_" #N "/eigen");

PRODUCT(3, 3, 3)
PRODUCT(3, 3, 1)
PRODUCT(4, 4, 4)
PRODUCT(4, 4, 1)
PRODUCT(5, 5, 5)
PRODUCT(6, 6, 6)
PRODUCT(6, 6, 1)
PRODUCT(5, 3, 6)
PRODUCT(6, 5, 3)
SUM(3, 3)
SUM(6, 6)
INVERSE(3)
INVERSE(4)
INVERSE(6)

} // namespace

int main(int argc, char** argv) {
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {}))
        return 1;
    std::printf("\nmedians of real time per operation; %s\n",
                bench_support::Describe(bench_support::CurrentLoad()).c_str());
    std::printf("%-22s %16s %16s %6s\n", "operation", "kernel/generic", "kernel/eigen", "load");
    for (const auto& [name, kernel] : summary.Results()) {
        const auto slash = name.rfind("/kernel");
        if (slash == std::string::npos)
            continue;
        const std::string op = name.substr(0, slash);
        const auto ratio = [&](const char* peer) {
            const bench_support::Median* other = summary.Find(op + "/" + peer);
            return other && other->seconds > 0 ? kernel.seconds / other->seconds : 0.0;
        };
        std::printf("%-22s %16.2f %16.2f %6.2f\n", op.c_str(), ratio("generic"), ratio("eigen"),
                    kernel.load.one);
    }
    return 0;
}
