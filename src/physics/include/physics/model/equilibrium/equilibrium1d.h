#pragma once
// The one-dimensional maximum-entropy equilibrium of D1Q7 with three
// multipliers (of 1, c and c^2):
//   f_eq,i = w_i exp(l0 + l1 c_i + l2 c_i^2),
// whose moments reproduce rho, rho u and E = sum (c^2 + kappa) f_eq with
// kappa = (2 CV - 1) T (the g population carries kappa f_eq). Newton from l = 0
// on every call (no warm start), 3x3 Cholesky, plain sums.

#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/generics/device_math.h"
#include "physics/model/generics/properties.h"
#include "physics/model/linalg/cholesky.h"
#include "physics/model/linalg/step_norm.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline1D {

inline constexpr int EQUILIBRIUM_CAP = 3000;
inline constexpr double EQUILIBRIUM_TOLERANCE = 1e-13;

// w_i exp(fma(l2, c^2, fma(l1, c, l0))).
template <class T>
__device__ __forceinline__ T _equilibriumFunction1D(const T (&l)[3], const Properties<T>& /*cell*/, int i)
{
    const T c = static_cast<T>(e[i][0]);
    const T c2 = static_cast<T>(e[i][3]);
    return static_cast<T>(w[i]) * device_exp(fma(l[2], c2, fma(l[1], c, l[0])));
}

// Solves for l (set to 0 first) from the targets (rho, rho u, E) of the cell.
// Returns the number of iterations. A NaN step prints rho, u, E and fails a
// device assertion.
template <class T>
__device__ __forceinline__ int equilibriumDual(T (&l)[3], const Properties<T>& cell)
{
    l[0] = l[1] = l[2] = T(0);
    const T kappa = (T(2) * static_cast<T>(CV_DEVICE) - T(1)) * cell.temperature;
    const T b_target[3] = {cell.density, cell.density * cell.ux, cell.energy};
    int it = 0;
    for (; it < EQUILIBRIUM_CAP; ++it) {
        T M0 = T(0), M1 = T(0), M2 = T(0), J11 = T(0), J12 = T(0), J22 = T(0);
LATTICE_UNROLL
        for (int i = 0; i < 7; ++i) {
            const T c = static_cast<T>(e[i][0]);
            const T c2 = static_cast<T>(e[i][3]);
            const T phi = c2 + kappa;
            const T fi = _equilibriumFunction1D(l, cell, i);
            M0 += fi;
            M1 += fi * c;
            M2 += phi * fi;
            J11 += fi * c2;
            J12 += phi * (fi * c);
            J22 += phi * (phi * fi);
        }
        const T A[3][3] = {{M0, M1, M2}, {M1, J11, J12}, {M2, J12, J22}};
        const T r[3] = {b_target[0] - M0, b_target[1] - M1, b_target[2] - M2};
        T delta[3];
        solveCholesky<T, 3>(A, r, delta);
        const T norm = stepNorm(delta);
        if (norm < static_cast<T>(EQUILIBRIUM_TOLERANCE)) break;
LATTICE_UNROLL
        for (int k = 0; k < 3; ++k) l[k] += delta[k];
        if (isnan(norm)) {
            printf("Newton step of the 1-D equilibrium is NaN: density %f, velocity %f, energy %f\n",
                   static_cast<double>(cell.density), static_cast<double>(cell.ux), static_cast<double>(cell.energy));
            DEVICE_ASSERT(0);
        }
    }
    return it;
}

// The seven f_eq from given multipliers.
template <class T>
__device__ __forceinline__ void evalEquilibriumDual(const T (&l)[3], const Properties<T>& cell, T (&feq)[7])
{
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) feq[i] = _equilibriumFunction1D(l, cell, i);
}

}  // namespace Pipeline1D
