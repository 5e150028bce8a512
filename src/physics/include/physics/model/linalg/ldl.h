#pragma once
// LDL^T solve of a symmetric 4x4 system without pivoting, as the Newton solvers
// of the equilibrium use it. Reads the upper triangle A[i][j], j >= i. Pivot
// reciprocals are inverseFast (approximate in float, exact in double); the
// diagonal solve divides. Every inner sum starts at 0 and accumulates by fused
// multiply-add in index order. A zero pivot yields infinities or NaN.

#include "physics/model/generics/device_math.h"
#include "platform/device.h"

template <class T, int n>
__device__ __forceinline__ void solveLDL(const T (&A)[n][n], const T (&b)[n], T (&x)[n])
{
    static_assert(n == 4, "solveLDL is written for the 4x4 Newton matrix");
    const T zero = T(0);

    const T D0 = A[0][0];
    const T q0 = inverseFast(D0);
    const T L10 = q0 * A[0][1];
    const T L20 = q0 * A[0][2];
    const T L30 = q0 * A[0][3];

    const T D1 = A[1][1] - fma(L10 * L10, D0, zero);
    const T q1 = inverseFast(D1);
    const T L21 = q1 * (A[1][2] - fma(L20 * L10, D0, zero));
    const T L31 = q1 * (A[1][3] - fma(L30 * L10, D0, zero));

    const T D2 = A[2][2] - fma(L21 * L21, D1, fma(L20 * L20, D0, zero));
    const T q2 = inverseFast(D2);
    const T L32 = q2 * (A[2][3] - fma(L31 * L21, D1, fma(L30 * L20, D0, zero)));

    const T D3 = A[3][3] - fma(L32 * L32, D2, fma(L31 * L31, D1, fma(L30 * L30, D0, zero)));

    // Forward substitution with the unit lower factor.
    const T z0 = b[0];
    const T z1 = b[1] - fma(L10, z0, zero);
    const T z2 = b[2] - fma(L21, z1, fma(L20, z0, zero));
    const T z3 = b[3] - fma(L32, z2, fma(L31, z1, fma(L30, z0, zero)));

    // Diagonal.
    const T y0 = z0 / D0;
    const T y1 = z1 / D1;
    const T y2 = z2 / D2;
    const T y3 = z3 / D3;

    // Back substitution with the transposed factor.
    x[3] = y3;
    x[2] = y2 - fma(L32, x[3], zero);
    x[1] = y1 - fma(L31, x[3], fma(L21, x[2], zero));
    x[0] = y0 - fma(L30, x[3], fma(L20, x[2], fma(L10, x[1], zero)));
}
