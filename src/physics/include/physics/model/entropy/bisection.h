#pragma once
// Bisection for the entropy root dH(alpha) = 0 on a bracket [A, B], A being the
// end whose sign is that of dH(0.001). At most 100 halvings, until the bracket
// is narrower than the tolerance (1e-6 float, 1e-12 double); the result is the
// last midpoint. H is summed from 0 by fused multiply-add of g ln(g/w + 1e-14).

#include "physics/model/constants/precision_traits.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int BISECTION_CAP = 100;

template <class T, class Weights>
__device__ __forceinline__ T entropyAlong(const T (&f)[49], const T (&feq)[49], T alpha, const Weights& weights)
{
    const T eps = PrecisionTraits<T>::bisection_epsilon;
    T H = T(0);
LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        const T g = fma(alpha, feq[i] - f[i], f[i]);
        H = fma(g, log(g * weights.inverse(i) + eps), H);
    }
    return H;
}

template <class T, class Weights>
__device__ __forceinline__ T bisectionSearch(const T (&f)[49], const T (&feq)[49], T A, T B, const Weights& weights)
{
    const T H0 = entropyAlong(f, feq, T(0), weights);
    T sA = copysign(T(1), entropyAlong(f, feq, static_cast<T>(0.001f), weights) - H0);
    T m = (A + B) * T(0.5);
    for (int it = 0; it < BISECTION_CAP; ++it) {
        m = (A + B) * T(0.5);
        const T s = copysign(T(1), entropyAlong(f, feq, m, weights) - H0);
        if (sA * s < T(0)) {
            B = m;
        } else {
            A = m;
            sA = s;
        }
        if (fabs(A - B) < PrecisionTraits<T>::bisection_tolerance) break;
    }
    return m;
}

// Constant weights (ws_inverse).
template <class T>
__device__ __forceinline__ T bisection(const T (&f)[49], const T (&feq)[49], T A, T B)
{
    return bisectionSearch(f, feq, A, B, ConstantWeights<T>{});
}

// Per-cell inverse weights.
template <class T>
__device__ __forceinline__ T bisection(const T (&f)[49], const T (&feq)[49], T A, T B,
                                       const T (*w_inverse)[WEIGHT_ROW_LENGTH], int slot)
{
    return bisectionSearch(f, feq, A, B, CellWeights<T>{nullptr, w_inverse, slot});
}

}  // namespace Pipeline2D
