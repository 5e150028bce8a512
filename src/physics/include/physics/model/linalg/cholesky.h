#pragma once
// Cholesky solve of a symmetric positive definite n x n system (n = 2, 3, 4)
// without pivoting. Reads the lower triangle A[i][j], i >= j. The pivot
// reciprocals are correctly rounded, forward and back substitution divide.
// A non-positive pivot gives NaN, which the callers meet in their step norm.

#include "physics/model/generics/unroll.h"
#include "platform/device.h"

template <class T, int n>
__device__ __forceinline__ void solveCholesky(const T (&A)[n][n], const T (&b)[n], T (&x)[n])
{
    static_assert(n >= 2 && n <= 4, "solveCholesky serves the 2x2, 3x3 and 4x4 Newton systems");
    T L[n][n];
LATTICE_UNROLL
    for (int j = 0; j < n; ++j) {
        T s = T(0);
LATTICE_UNROLL
        for (int k = 0; k < j; ++k) s = fma(L[j][k], L[j][k], s);
        L[j][j] = sqrt(A[j][j] - s);
        const T q = T(1) / L[j][j];
LATTICE_UNROLL
        for (int i = j + 1; i < n; ++i) {
            T t = T(0);
LATTICE_UNROLL
            for (int k = 0; k < j; ++k) t = fma(L[i][k], L[j][k], t);
            L[i][j] = q * (A[i][j] - t);
        }
    }
    T y[n];
LATTICE_UNROLL
    for (int i = 0; i < n; ++i) {
        T s = T(0);
LATTICE_UNROLL
        for (int k = 0; k < i; ++k) s = fma(L[i][k], y[k], s);
        y[i] = (b[i] - s) / L[i][i];
    }
LATTICE_UNROLL
    for (int i = n - 1; i >= 0; --i) {
        T s = T(0);
LATTICE_UNROLL
        for (int k = i + 1; k < n; ++k) s = fma(L[k][i], x[k], s);
        x[i] = (y[i] - s) / L[i][i];
    }
}
