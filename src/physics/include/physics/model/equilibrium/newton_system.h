#pragma once
// One Newton system of the D2Q49 equilibrium: with a_i = (1, cx, cy, k_i) and
// k_i = |c_i|^2 + (2 CV - SPACE) T, the Jacobian J = sum f_eq a a^T and the
// residual r = (rho, rho ux, rho uy, E) - sum f_eq a. The ten distinct sums
// S0..S9 are compensated (Kahan) sums in velocity order.

#include "physics/model/constants/precision_traits.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/generics/kahan.h"
#include "physics/model/generics/properties.h"
#include "physics/model/linalg/cholesky.h"
#include "physics/model/linalg/ldl.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

// Fills J and r at the multipliers l. The per-cell-weight form forms S7 as
// cy (f_eq cy), the constant-weight form as f_eq cy^2.
template <class T, bool cellWeightForm, class Weights>
__device__ __forceinline__ void newtonSystem(const T (&l)[4], const Properties<T>& cell, const Weights& weights,
                                             T (&J)[4][4], T (&r)[4])
{
    const auto& e = PrecisionTraits<T>::e();
    const T kappa = gEquilibriumFactor(cell.temperature);
    T S[10], C[10];
LATTICE_UNROLL
    for (int s = 0; s < 10; ++s) S[s] = C[s] = T(0);

LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        const T cx = e[i][0];
        const T cy = e[i][1];
        const T k = e[i][3] + e[i][4] + kappa;
        const T feq = equilibriumValue(l, weights, i);
        const T fcx = feq * cx;
        const T fcy = feq * cy;
        kahanAdd(S[0], C[0], feq);
        kahanAdd(S[1], C[1], fcx);
        kahanAdd(S[2], C[2], fcy);
        kahanAdd(S[3], C[3], k * feq);
        kahanAdd(S[4], C[4], feq * e[i][3]);
        kahanAdd(S[5], C[5], feq * e[i][2]);
        kahanAdd(S[6], C[6], k * fcx);
        kahanAdd(S[7], C[7], cellWeightForm ? cy * fcy : feq * e[i][4]);
        kahanAdd(S[8], C[8], k * fcy);
        kahanAdd(S[9], C[9], k * (k * feq));
    }

    J[0][0] = S[0]; J[0][1] = S[1]; J[0][2] = S[2]; J[0][3] = S[3];
    J[1][0] = S[1]; J[1][1] = S[4]; J[1][2] = S[5]; J[1][3] = S[6];
    J[2][0] = S[2]; J[2][1] = S[5]; J[2][2] = S[7]; J[2][3] = S[8];
    J[3][0] = S[3]; J[3][1] = S[6]; J[3][2] = S[8]; J[3][3] = S[9];

    r[0] = cell.density - S[0];
    r[1] = cell.density * cell.ux - S[1];
    r[2] = cell.density * cell.uy - S[2];
    r[3] = cell.energy - S[3];
}

// The Newton step: LDL^T throughout for the constant weights; for the per-cell
// weights LDL^T in float and Cholesky in double.
template <class T, bool cellWeightForm>
__device__ __forceinline__ void newtonStepSolve(const T (&J)[4][4], const T (&r)[4], T (&delta)[4])
{
    if constexpr (cellWeightForm && sizeof(T) == sizeof(double)) {
        solveCholesky<T, 4>(J, r, delta);
    } else {
        solveLDL<T, 4>(J, r, delta);
    }
}

}  // namespace Pipeline2D
