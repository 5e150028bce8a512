#pragma once
// The discrete entropy H(g) = sum_i g_i ln(g_i / w_i + eps) along the line
// g = f + alpha (f_eq - f), g formed as fma(alpha, d, f), and the sign test of
// the relaxation: checkValidity returns (H(f), dH(alpha_a), dH(alpha_b)).

#include "physics/model/constants/precision_traits.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/generics/vectors.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class Weights>
__device__ __forceinline__ Vec3<T> entropyCheck(const T (&f)[49], const T (&feq)[49], T alpha_a, T alpha_b,
                                                const Weights& weights)
{
    const T eps = PrecisionTraits<T>::entropy_epsilon;
    T H0 = T(0), A = T(0), B = T(0);
LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        const T winv = weights.inverse(i);
        const T d = feq[i] - f[i];
        const T h = f[i] * log(f[i] * winv + eps);
        const T ga = fma(alpha_a, d, f[i]);
        const T gb = fma(alpha_b, d, f[i]);
        H0 += h;
        A += ga * log(ga * winv + eps) - h;
        B += gb * log(gb * winv + eps) - h;
    }
    return Vec3<T>{H0, A, B};
}

// Constant weights (ws_inverse).
template <class T>
__device__ __forceinline__ Vec3<T> checkValidity(const T (&f)[49], const T (&feq)[49], T alpha_a, T alpha_b)
{
    return entropyCheck(f, feq, alpha_a, alpha_b, ConstantWeights<T>{});
}

// Per-cell weights: the shared inverse-weight rows and the thread's slot.
template <class T>
__device__ __forceinline__ Vec3<T> checkValidity(const T (&f)[49], const T (&feq)[49], T alpha_a, T alpha_b,
                                                 const T (*w_inverse)[WEIGHT_ROW_LENGTH], int slot)
{
    return entropyCheck(f, feq, alpha_a, alpha_b, CellWeights<T>{nullptr, w_inverse, slot});
}

}  // namespace Pipeline2D
