#pragma once
// Entropic relaxation: the factor alpha of the move f -> f + alpha (f_eq - f)
// such that H(f + alpha d) = H(f), limited by the positivity bound x of the
// equilibrium solver and by 2/beta. The collision applies omega = alpha beta.
// The decision list, in order:
//   alpha_lim < 2                 -> alpha_lim (no room for an over-relaxation)
//   |deviation| < trigger         -> 2 (close to equilibrium)
//   dH(0.001) < 0 and dH(x) < 0   -> alpha_lim (no root below the bound)
//   dH(0.001) > 0 and dH(x) > 0   -> the plain BGK factor
//   dH(0.001) > 0 and dH(x) < 0   -> alpha_lim
//   otherwise                     -> the root (Newton, or bisection in the
//                                    bisectOnly instances)
// The returned Vec2 carries alpha in x and alpha_lim in y.

#include "config/solver_typedefs.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/entropy/bisection.h"
#include "physics/model/entropy/entropy_function.h"
#include "physics/model/entropy/newton_search.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/vectors.h"
#include "platform/device.h"

namespace Pipeline2D {

// A relaxation parameter outside (0, inf) turns the factors into infinities and
// NaN; the case reader refuses such a value, debug builds check it here.
__host__ __device__ __forceinline__ bool isRelaxationParameterValid(double beta)
{
    return beta > 0.0 && beta <= 1.7976931348623157e308;  // positive and finite (NaN fails both)
}

__device__ __forceinline__ void checkRelaxationParameter(double beta)
{
#if !defined(NDEBUG)
    DEVICE_ASSERT(isRelaxationParameterValid(beta));
#else
    (void)beta;
#endif
}

// Below this the root of the constant-weight relaxation is reported as 1: the
// double 1.01, and in float the smallest float above it, so that a float root
// compares as its widened value would.
template <class T>
__device__ __forceinline__ T relaxationRootFloor();
template <>
__device__ __forceinline__ double relaxationRootFloor<double>() { return 1.01; }
template <>
__device__ __forceinline__ float relaxationRootFloor<float>() { return 0x1.028f5ep+0f; }

// Constant weights, the production kernel: beta = beta_relaxation, with 1/beta
// and 2/beta from the run constants.
template <class T, class TC, int Q, bool bisectOnly>
__device__ __forceinline__ Vec2<T> relaxEntropyBSFLOAT(const Properties<T>& /*cell*/, const Vec3<T>& bounds,
                                                       const T (&f)[Q], const T (&feq)[Q], std::int64_t /*index*/,
                                                       const SolverParams* params)
{
    static_assert(Q == 49, "the relaxation works on D2Q49");
    checkRelaxationParameter(beta_relaxation);
    const T alpha_lim = static_cast<T>(fmin(beta_relaxation_two_over, static_cast<double>(bounds.x)));
    if (alpha_lim < T(2)) return Vec2<T>{alpha_lim, alpha_lim};
    if (fabs(bounds.y) < static_cast<T>(params->trigger)) {
        return Vec2<T>{bounds.x < T(2) ? alpha_lim : T(2), alpha_lim};
    }
    const Vec3<T> check = checkValidity(f, feq, static_cast<T>(0.001f), bounds.x);
    const T A = check.y, B = check.z;
    if (B < T(0) && A < T(0)) return Vec2<T>{alpha_lim, alpha_lim};
    if (B > T(0) && A > T(0)) return Vec2<T>{static_cast<T>(beta_relaxation_inverse), alpha_lim};
    if (A > T(0) && B < T(0)) return Vec2<T>{alpha_lim, alpha_lim};
    T root;
    if constexpr (bisectOnly) {
        root = bisection(f, feq, T(1), alpha_lim);
    } else {
        root = newtonStepFLOAT(f, feq, alpha_lim, bounds);
    }
    if (root < relaxationRootFloor<T>()) root = T(1);
    return Vec2<T>{root, alpha_lim};
}

// Per-cell weights, the temperature-dependent kernel: beta = params->beta, the
// results scaled by trigger3; w_inverse are the block's inverse-weight rows.
template <class T, class TC, int Q, bool bisectOnly>
__device__ __forceinline__ Vec2<T> relaxEntropyBS(const Properties<T>& /*cell*/, const Vec3<T>& bounds,
                                                  const T (&f)[Q], const T (&feq)[Q],
                                                  const T (*w_inverse)[WEIGHT_ROW_LENGTH], int slot,
                                                  std::int64_t /*index*/, const SolverParams* params)
{
    static_assert(Q == 49, "the relaxation works on D2Q49");
    checkRelaxationParameter(params->beta);
    const T x = bounds.x;
    const T alpha_lim = fmin(x, T(2) / static_cast<T>(params->beta));
    const T trigger2 = static_cast<T>(params->trigger2);
    const T trigger3 = static_cast<T>(params->trigger3);
    if (alpha_lim < T(2)) return Vec2<T>{alpha_lim * trigger3, alpha_lim};
    if (fabs(bounds.y) < static_cast<T>(params->trigger)) return Vec2<T>{x < T(2) ? alpha_lim : T(2), alpha_lim};
    const Vec3<T> check = checkValidity(f, feq, static_cast<T>(0.001f), x, w_inverse, slot);
    const T A = check.y, B = check.z;
    if (B < T(0) && A < T(0)) return Vec2<T>{(x > trigger2 ? trigger2 : alpha_lim) * trigger3, alpha_lim};
    if (B > T(0) && A > T(0)) return Vec2<T>{(x > T(2) ? T(2) : alpha_lim) * trigger3, alpha_lim};
    if (A > T(0) && B < T(0)) return Vec2<T>{(x > T(2) ? T(2) : alpha_lim) * trigger3, alpha_lim};
    T root;
    if constexpr (bisectOnly) {
        root = bisection(f, feq, static_cast<T>(0.001), alpha_lim, w_inverse, slot);
    } else {
        root = newtonStep(f, feq, alpha_lim, check.x, w_inverse, slot);
    }
    return Vec2<T>{root * trigger3, alpha_lim};
}

// Constant weights, the population-array kernels: beta = params->beta, the
// results scaled by trigger3.
template <class T, class TC, int Q, bool bisectOnly>
__device__ __forceinline__ Vec2<T> relaxEntropyBS(const Properties<T>& /*cell*/, const Vec3<T>& bounds,
                                                  const T (&f)[Q], const T (&feq)[Q], std::int64_t /*index*/,
                                                  const SolverParams* params)
{
    static_assert(Q == 49, "the relaxation works on D2Q49");
    checkRelaxationParameter(params->beta);
    const T x = bounds.x;
    const T alpha_lim = fmin(x, T(2) / static_cast<T>(params->beta));
    const T trigger3 = static_cast<T>(params->trigger3);
    if (alpha_lim < T(2)) {
        return Vec2<T>{alpha_lim * trigger3, alpha_lim};
    }
    if (fabs(bounds.y) < static_cast<T>(params->trigger)) return Vec2<T>{x < T(2) ? alpha_lim : T(2), alpha_lim};
    const Vec3<T> check = checkValidity(f, feq, static_cast<T>(0.001f), x);
    const T A = check.y, B = check.z;
    if ((B < T(0) && A < T(0)) || (B > T(0) && A > T(0)) || (A > T(0) && B < T(0))) {
        return Vec2<T>{alpha_lim, alpha_lim};
    }
    T root;
    if constexpr (bisectOnly) {
        root = bisection(f, feq, T(1), alpha_lim);
    } else {
        root = newtonStep(f, feq, alpha_lim, check.x);
    }
    return Vec2<T>{root * trigger3, alpha_lim};
}

}  // namespace Pipeline2D
