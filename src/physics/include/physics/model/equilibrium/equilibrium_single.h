#pragma once
// Equilibrium solvers of the single-population kernels: the mass/momentum
// population carries the whole energy, so the moments are those of f alone.
//   Pipeline2D::equilibriumGeneric: four multipliers of (1, cx, cy, |c|^2) on the
//     first Q records of the D2Q49 table (Q = 49 or 21), plain sums, Cholesky,
//     at most 50 iterations, stop without applying below 1e-5 (in double); a
//     NaN step fails a device assertion.
//   Pipeline1D::equilibriumSinglet: two multipliers of (1, c) on D1Q7, at most
//     3000 iterations, stop without applying below 1e-13.

#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/precision_traits.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium1d.h"
#include "physics/model/generics/device_math.h"
#include "physics/model/generics/properties.h"
#include "physics/model/linalg/cholesky.h"
#include "physics/model/linalg/step_norm.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int SINGLE_CAP = 50;
inline constexpr double SINGLE_TOLERANCE = 1e-5;

template <class T, int Q>
__device__ __forceinline__ int equilibriumGeneric(T (&l)[4], const Properties<T>& cell)
{
    static_assert(Q == 49 || Q == 21, "the single-population lattices use 49 or the first 21 velocities");
    const auto& e = PrecisionTraits<T>::e();
    const T target[4] = {cell.density, cell.density * cell.ux, cell.density * cell.uy, cell.energy};
    int it = 0;
    for (; it < SINGLE_CAP; ++it) {
        T J[4][4] = {};
        T M[4] = {};
        for (int i = 0; i < Q; ++i) {
            const T feq = _equilibriumFunction(l, cell, i);
            const T a[4] = {T(1), e[i][0], e[i][1], e[i][3] + e[i][4]};
            for (int r = 0; r < 4; ++r) {
                M[r] += feq * a[r];
                for (int c = 0; c <= r; ++c) J[r][c] += feq * a[r] * a[c];
            }
        }
        for (int r = 0; r < 4; ++r) {
            for (int c = r + 1; c < 4; ++c) J[r][c] = J[c][r];
        }
        const T res[4] = {target[0] - M[0], target[1] - M[1], target[2] - M[2], target[3] - M[3]};
        T delta[4];
        solveCholesky<T, 4>(J, res, delta);
        const T norm = stepNorm(delta);
        if (isnan(norm)) DEVICE_ASSERT(0);
        if (static_cast<double>(norm) < SINGLE_TOLERANCE) break;
        for (int k = 0; k < 4; ++k) l[k] += delta[k];
    }
    return it;
}

}  // namespace Pipeline2D

namespace Pipeline1D {

// w_i exp(l0 + l1 c_i) (the l2 term multiplied by 0).
template <class T>
__device__ __forceinline__ T singletFunction(const T (&l)[3], int i)
{
    const T c = static_cast<T>(e[i][0]);
    return static_cast<T>(w[i]) * device_exp(fma(l[2] * T(0), static_cast<T>(e[i][3]), fma(l[1], c, l[0])));
}

template <class T>
__device__ __forceinline__ int equilibriumSinglet(T (&l)[3], const Properties<T>& cell)
{
    l[0] = l[1] = l[2] = T(0);
    int it = 0;
    for (; it < EQUILIBRIUM_CAP; ++it) {
        T M0 = T(0), M1 = T(0), J11 = T(0);
        for (int i = 0; i < 7; ++i) {
            const T c = static_cast<T>(e[i][0]);
            const T fi = singletFunction(l, i);
            M0 += fi;
            M1 += fi * c;
            J11 += fi * c * c;
        }
        const T A[2][2] = {{M0, M1}, {M1, J11}};
        const T r[2] = {cell.density - M0, cell.density * cell.ux - M1};
        T delta[2];
        solveCholesky<T, 2>(A, r, delta);
        if (stepNorm(delta) < static_cast<T>(EQUILIBRIUM_TOLERANCE)) break;
        l[0] += delta[0];
        l[1] += delta[1];
    }
    return it;
}

// The seven f_eq of the single population from given multipliers.
template <class T>
__device__ __forceinline__ void evalEquilibrium(const T (&l)[3], const Properties<T>& /*cell*/, T (&feq)[7])
{
    for (int i = 0; i < 7; ++i) feq[i] = singletFunction(l, i);
}

}  // namespace Pipeline1D
