#pragma once
// Newton searches for the entropy root dH(alpha) = 0 on the line
// f + alpha (f_eq - f), with a bisection fallback when the update is NaN.

#include <type_traits>

#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/precision_traits.h"
#include "physics/model/entropy/bisection.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/generics/kahan.h"
#include "physics/model/generics/vectors.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int NEWTON_FLOAT_CAP = 25;   // more iterations than this end in bisection
inline constexpr int NEWTON_CAP = 100;

// ln(x + 1e-7) in single precision, the regularisation added in double (the
// reference term ln(f / w + 1e-7)).
template <class S>
__device__ __forceinline__ float logRegularisedSingle(S x)
{
    return logf(static_cast<float>(static_cast<double>(x) + 1e-7));
}

// The same for the terms of every iteration: a float argument takes the
// regularisation in float, a double one (the double instance) as above.
template <class S>
__device__ __forceinline__ float logRegularisedIterate(S x)
{
    if constexpr (std::is_same_v<S, float>) {
        return logf(x + 1e-7f);
    } else {
        return logRegularisedSingle(x);
    }
}

// The Newton search of the constant-weight kernel, in single precision in both
// instances: d and the inverse weights (FP32 table) in float, every logarithm
// argument rounded to float, the two sums in float. Only the reference terms
// add their regularisation in double; the float instance does no other double
// arithmetic here. Starts at alpha = 2, clamps to [1, 2], falls back to
// bisection on [1, alpha] on NaN or after 26 steps. d is formed afresh in every
// iteration (one subtraction) rather than kept: 49 registers fewer while f,
// f_eq and the reference logarithms are live.
template <class T>
__device__ __forceinline__ T newtonStepFLOAT(const T (&f)[49], const T (&feq)[49], T /*alpha_lim*/,
                                             const Vec3<T>& /*bounds*/)
{
    const auto& winv = Pipeline2D::FP32::ws_inverse;
    auto d = [&](int i) { return static_cast<float>(feq[i] - f[i]); };
    float L0[49];
LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) L0[i] = logRegularisedSingle(f[i] * winv[i]);
    float alpha = 2.0f;
    for (int k = 0;; ++k) {
        float dH = 0.0f, cH = 0.0f, dHp = 0.0f, cHp = 0.0f;
LATTICE_UNROLL
        for (int i = 0; i < 49; ++i) {
            const float di = d(i);
            const T g = fma(static_cast<T>(alpha), static_cast<T>(di), f[i]);
            const float L = logRegularisedIterate(g * winv[i]);
            kahanAdd(dH, cH, static_cast<float>(g * L - f[i] * L0[i]));
            kahanAdd(dHp, cHp, di * (L + 1.0f));
        }
        const float da = -dH / dHp;
        if (isnan(da) || k > NEWTON_FLOAT_CAP) return bisection(f, feq, T(1), static_cast<T>(alpha));
        alpha += da;
        if (alpha < 1.0f) return T(1);
        if (alpha > 2.0f) return T(2);
        if (fabsf(da) < ERR_FP32_BISECTION || fabsf(dH) < ERR_FP32_BISECTION_ABS) return static_cast<T>(alpha);
    }
}

// The Newton search in the kernel's precision. Starts at alpha_lim, clamps to
// [floor, alpha_lim] (floor 1 for constant weights, 0.001 for per-cell weights),
// at most 100 steps; NaN falls back to bisection on [1, alpha].
template <class T, class Weights>
__device__ __forceinline__ T newtonSearch(const T (&f)[49], const T (&feq)[49], T alpha_lim, T H0, T floor,
                                          const Weights& weights)
{
    const T eps = PrecisionTraits<T>::entropy_epsilon;
    T alpha = alpha_lim;
    for (int it = 0; it < NEWTON_CAP; ++it) {
        T H = T(0), cH = T(0), Hp = T(0), cHp = T(0);
LATTICE_UNROLL
        for (int i = 0; i < 49; ++i) {
            const T d = feq[i] - f[i];
            const T g = fma(alpha, d, f[i]);
            const T L = log(g * weights.inverse(i) + eps);
            kahanAdd(H, cH, g * L);
            kahanAdd(Hp, cHp, d * (L + T(1)));
        }
        const T dH = H - H0;
        const T da = -dH / Hp;
        if (isnan(da)) return bisectionSearch(f, feq, T(1), alpha, weights);
        alpha += da;
        if (alpha < floor) return floor;
        if (alpha > alpha_lim) return alpha_lim;
        if (fabs(da) < PrecisionTraits<T>::newton_alpha_tolerance ||
            fabs(dH) < PrecisionTraits<T>::newton_entropy_tolerance) {
            return alpha;
        }
    }
    return alpha;
}

// Constant weights.
template <class T>
__device__ __forceinline__ T newtonStep(const T (&f)[49], const T (&feq)[49], T alpha_lim, T H0)
{
    return newtonSearch(f, feq, alpha_lim, H0, T(1), ConstantWeights<T>{});
}

// Per-cell inverse weights.
template <class T>
__device__ __forceinline__ T newtonStep(const T (&f)[49], const T (&feq)[49], T alpha_lim, T H0,
                                        const T (*w_inverse)[WEIGHT_ROW_LENGTH], int slot)
{
    return newtonSearch(f, feq, alpha_lim, H0, static_cast<T>(0.001), CellWeights<T>{nullptr, w_inverse, slot});
}

}  // namespace Pipeline2D
