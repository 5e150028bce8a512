#pragma once
// The fused equilibrium solvers of the D2Q49 step kernels: Newton iterations on
// the four multipliers, warm-started from the caller's l, then passes over the
// velocities that fill f_eq (in float scaled to the cell's density) and measure
// how far the relaxation may move the populations:
//   result.x = 0.999 * alpha_max (the largest factor that keeps f + a (f_eq - f)
//              non-negative),
//   result.y = the largest relative deviation between f and f_eq,
//   result.z = the iteration at which the step passed the tolerance (counting
//              the iterations before a restart, see below).
// The pass runs also when the solve has failed, from its multipliers, so the
// f_eq array and the bounds are always defined. Every f_eq is stored; a
// velocity whose ratio is NaN only leaves the bounds alone.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "physics/model/constants/precision_traits.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/maxwellian_restart.h"
#include "physics/model/equilibrium/newton_system.h"
#include "physics/model/generics/kahan.h"
#include "physics/model/generics/device_math.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/vectors.h"
#include "physics/model/linalg/step_norm.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int FUSED_CAP_CONSTANT_WEIGHTS = 200;
inline constexpr int FUSED_CAP_CELL_WEIGHTS = 60;

// q = f / d with the reciprocal of d in single precision in both instances.
template <class T>
__device__ __forceinline__ T ratioSinglePrecisionReciprocal(T f, T d)
{
    return f * static_cast<T>(inverseFast(static_cast<float>(d)));
}

// Constant weights (the production solver of the constant-weight kernel).
// T and TC are the storage and compute scalars, T4 the four-vector of the
// lattice record; the lattice has Q velocities and K staging planes.
template <class T, class TC, class T4, int Q, int K, bool debug>
__device__ __forceinline__ Vec3<T> equilibriumGenericDualFused(T (&l)[4], const Properties<T>& cell,
                                                               const T* const* f_planes, std::int64_t cell_index,
                                                               T (&f)[Q], T (&feq)[Q])
{
    static_assert(Q == 49, "the fused solver works on D2Q49");
    static_assert(std::is_same_v<T, TC>, "storage and compute precision are the same in every instance");
    static_assert(sizeof(T4) == 4 * sizeof(T), "T4 is the four-vector of T");
    const ConstantWeights<T> weights{};
    const T tolerance = PrecisionTraits<T>::equilibrium_tolerance;

LATTICE_UNROLL
    for (int i = 0; i < Q; ++i) f[i] = f_planes[i][cell_index];

    // The caller's l is the cell's last solution. A solve that runs away from
    // it, to a step that is not finite or to the cap without converging, starts
    // once more from the Maxwellian of the cell with steps no longer than 1,
    // and should that one run away too, from zero, and last from the density
    // (maxwellian_restart.h), each try with a cap of its own. A try that reaches its cap (or a step that is
    // not finite) having taken a step below the round-off floor of the
    // precision has stalled next to the answer: it ends on the multipliers of
    // its smallest step (stalledOnRoundOff). Should the last try run away as
    // well, the multipliers become NaN, and so does every f_eq: the cell's
    // state then stops the run. `it` counts the iterations of all tries.
    ConstantWeightTries<T> tries(l, FUSED_CAP_CONSTANT_WEIGHTS);
    for (;;) {
        T J[4][4], r[4], delta[4];
        newtonSystem<T, false>(l, cell, weights, J, r);
        newtonStepSolve<T, false>(J, r, delta);
        const T norm = stepNorm(delta);
        tries.note(norm, l, J[0][0]);
        const T step = tries.stepLength(norm);
LATTICE_UNROLL
        for (int k = 0; k < 4; ++k) l[k] = fma(step, delta[k], l[k]);
        if (norm < tolerance) break;  // a NaN norm never converges
        const TryOutcome outcome = tries.afterStep(norm, l, cell);
        if (outcome == TryOutcome::Done) break;
        if constexpr (debug) {
            if (outcome == TryOutcome::Restarted) {
                printf("INFO : Newton solver ran away after %d iterations (step norm %e); restarting from %s\n",
                       tries.it, static_cast<double>(norm),
                       tries.attempt == FROM_MAXWELLIAN ? "the Maxwellian"
                       : tries.attempt == FROM_ZERO     ? "zero"
                                                        : "the density");
            }
        }
    }
    const int it = tries.it;

    // In float the equilibrium carries the cell's density exactly: f_eq is
    // scaled by rho / sum f_eq (a compensated sum). The collision keeps mass
    // only when the two agree, and a float solve leaves them apart by up to
    // its tolerance when it converges (a few 1e-7 at rest at T 0.7, the same
    // at every step of a uniform gas) and by up to 1e-3 when it ends stalled
    // on round-off next to the lattice's limits. Double solves end within
    // 1e-12 of the moments, and keep the single pass: the two passes cost the
    // double kernel 5 KB more spills on sm_80. The stored multipliers are not
    // shifted: they only start the next solve.
    constexpr bool scaled = std::is_same_v<T, float>;
    T scale = T(1);
    if constexpr (scaled) {
        T rho_eq = T(0), rho_compensation = T(0);
LATTICE_UNROLL
        for (int i = 0; i < Q; ++i) {
            feq[i] = _equilibriumFunction(l, cell, i);
            kahanAdd(rho_eq, rho_compensation, feq[i]);
        }
        scale = cell.density / rho_eq;
    }

    T alpha_max = T(1e9);
    T deviation = T(0);
LATTICE_UNROLL
    for (int i = 0; i < Q; ++i) {
        const T fe = scaled ? feq[i] * scale : _equilibriumFunction(l, cell, i);
        feq[i] = fe;
        const T d = fe - f[i];
        const T q = ratioSinglePrecisionReciprocal(f[i], d);
        const T a = -q;
        if (isnan(a)) continue;
        if (q < -T(0) && a < alpha_max) alpha_max = a;
        deviation = fmax(deviation, fabs(f[i] / fe - T(1)));
    }

    if constexpr (debug) {
        ASSERT_FLOAT(l[0], "l0");
        ASSERT_FLOAT(l[1], "l1");
        ASSERT_FLOAT(l[2], "l2");
        ASSERT_FLOAT(l[3], "l3");
    }
    return Vec3<T>{static_cast<T>(0.999f) * alpha_max, deviation, static_cast<T>(it)};
}

// Per-cell weights (the temperature-dependent kernel). W holds the shared rows
// W0..W3 of the block, slot is the thread's entry. A solve that reaches the
// cap or a non-finite step starts once more from the cell's Maxwellian.
template <class T, class TC, class T4, int Q, int K, bool debug>
__device__ __forceinline__ Vec3<T> equilibriumGenericDualFused(T (&l)[4], const Properties<T>& cell,
                                                               const T* const* f_planes, std::int64_t cell_index,
                                                               const T (*W)[WEIGHT_ROW_LENGTH], int slot,
                                                               T (&f)[Q], T (&feq)[Q])
{
    static_assert(Q == 49, "the fused solver works on D2Q49");
    static_assert(std::is_same_v<T, TC>, "storage and compute precision are the same in every instance");
    static_assert(sizeof(T4) == 4 * sizeof(T), "T4 is the four-vector of T");
    const CellWeights<T> weights{W, nullptr, slot};
    const T tolerance = PrecisionTraits<T>::equilibrium_tolerance;

    for (int i = 0; i < Q; ++i) f[i] = f_planes[i][cell_index];

    // The warm start is the multipliers of the cell's last state. Where the
    // state has jumped far from it (next to a discontinuity in the first steps)
    // the full Newton steps run away, to NaN or to the cap with multipliers
    // whose populations match nothing. The solve then starts once more, from
    // the Maxwellian relative to the cell's weights, which lies next to the
    // answer; it counts its iterations afresh.
    int it = 0;
    bool restarted = false;
    do {
        T J[4][4], r[4], delta[4];
        newtonSystem<T, true>(l, cell, weights, J, r);
        newtonStepSolve<T, true>(J, r, delta);
        const T norm = stepNorm(delta);
        // Close to the root the step is halved.
        const T factor = static_cast<double>(norm) < 1e-6 ? T(0.5) : T(1);
LATTICE_UNROLL
        for (int k = 0; k < 4; ++k) l[k] = fma(factor, delta[k], l[k]);
        ++it;
        if (norm < tolerance) break;  // a NaN norm never converges
        if (!restarted && (it == FUSED_CAP_CELL_WEIGHTS || !isfinite(norm))) {
            cellWeightMaxwellian(cell, l);
            restarted = true;
            it = 0;
        }
    } while (it < FUSED_CAP_CELL_WEIGHTS);

    // Only a population that the move lowers (f_eq,i < f_i) can reach zero, at
    // a = f_i / (f_i - f_eq,i); a rising one never limits the factor.
    T alpha_max = T(1e9);
    T deviation = T(0);
    for (int i = 0; i < Q; ++i) {
        const T fe = equilibriumValue(l, weights, i);
        feq[i] = fe;
        const T q = ratioSinglePrecisionReciprocal(f[i], fe - f[i]);
        if (isnan(q)) continue;
        const T a = -q;
        if (q < -T(0) && a < alpha_max) alpha_max = a;
        deviation = fmax(deviation, inverseFast(fabs(q)));  // |f_eq,i - f_i| / f_i
    }
    return Vec3<T>{static_cast<T>(0.999f) * alpha_max, deviation, static_cast<T>(it)};
}

}  // namespace Pipeline2D
