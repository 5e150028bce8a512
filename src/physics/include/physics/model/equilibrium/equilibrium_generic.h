#pragma once
// The plain equilibrium solvers (wedge and edge cells, initial states): Newton
// iterations on the four multipliers in place; the step that passes the
// tolerance is not applied. They return the number of iterations done (the
// per-cell-weight solver: the cap when none passed).

#include <limits>

#include "physics/model/constants/precision_traits.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/maxwellian_restart.h"
#include "physics/model/equilibrium/newton_system.h"
#include "physics/model/generics/device_math.h"
#include "physics/model/generics/properties.h"
#include "physics/model/linalg/step_norm.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int GENERIC_CAP_CONSTANT_WEIGHTS = 200;
inline constexpr int GENERIC_CAP_CELL_WEIGHTS = 30;

// Constant weights. A solve that runs away, to a step that is not finite or to
// the cap without converging, starts once more from the Maxwellian of the cell
// with steps no longer than 1, and should that one run away too, from zero,
// and last from the density (maxwellian_restart.h), each try with a cap of its
// own. A try that reaches its cap (or a step that is not finite) having taken a
// step below the round-off floor of the precision has stalled next to the
// answer: it ends on the multipliers of its smallest step (stalledOnRoundOff).
// Either way l0 is then shifted so that the equilibrium carries the cell's
// density exactly (keepDensity). Should the last try run away as well, the
// multipliers are NaN, so that no caller takes them for an equilibrium.
// Returns the iterations done by all tries.
template <class T, class TC, int Q, bool debug>
__device__ __forceinline__ int equilibriumGenericDual(T (&l)[4], const Properties<T>& cell, std::int64_t /*cell_index*/)
{
    static_assert(Q == 49, "the solver works on D2Q49");
    const ConstantWeights<T> weights{};
    const T tolerance = PrecisionTraits<T>::equilibrium_tolerance;
    ConstantWeightTries<T> tries(l, GENERIC_CAP_CONSTANT_WEIGHTS);
    T rho_eq;  // sum f_eq at the multipliers the solve ends on
    for (;;) {
        T J[4][4], r[4], delta[4];
        newtonSystem<T, false>(l, cell, weights, J, r);
        newtonStepSolve<T, false>(J, r, delta);
        const T norm = stepNorm(delta);
        if (norm < tolerance) {
            rho_eq = J[0][0];
            break;
        }
        tries.note(norm, l, J[0][0]);
        const T step = tries.stepLength(norm);
LATTICE_UNROLL
        for (int k = 0; k < 4; ++k) l[k] = fma(step, delta[k], l[k]);
        if (tries.afterStep(norm, l, cell) == TryOutcome::Done) {
            rho_eq = tries.best_density;
            break;
        }
    }
    // The callers build f_eq from l, and the collision keeps mass only when
    // f_eq carries the cell's density: a float solve ends up to its tolerance
    // off it when it converges, and up to 1e-3 off when it ends stalled on
    // round-off next to the lattice's limits.
    keepDensity(l, cell.density, rho_eq);
    if constexpr (debug) {
        ASSERT_FLOAT(l[0], "l0");
        ASSERT_FLOAT(l[1], "l1");
        ASSERT_FLOAT(l[2], "l2");
        ASSERT_FLOAT(l[3], "l3");
    }
    return tries.it;
}

// Per-cell weights from the shared rows W (slot = the thread's entry). No NaN
// handling; steps below 1e-6 are halved (reachable only in double, the float
// tolerance 2e-6 ends the loop first).
template <class T, class TC, int Q, bool debug>
__device__ __forceinline__ int equilibriumGenericDual(T (&l)[4], const T (*W)[WEIGHT_ROW_LENGTH], int slot,
                                                      const Properties<T>& cell, std::int64_t /*cell_index*/)
{
    static_assert(Q == 49, "the solver works on D2Q49");
    const CellWeights<T> weights{W, nullptr, slot};
    const double tolerance = PrecisionTraits<T>::equilibrium_tolerance_cell_boundary;
    int it = 0;
    for (; it < GENERIC_CAP_CELL_WEIGHTS; ++it) {
        T J[4][4], r[4], delta[4];
        newtonSystem<T, true>(l, cell, weights, J, r);
        newtonStepSolve<T, true>(J, r, delta);
        const T norm = stepNorm(delta);
        if (static_cast<double>(norm) < tolerance) break;
        const T factor = static_cast<double>(norm) < 1e-6 ? T(0.5) : T(1);
LATTICE_UNROLL
        for (int k = 0; k < 4; ++k) l[k] = fma(factor, delta[k], l[k]);
    }
    return it;
}

// The starting populations of a state: f_eq of the multipliers solved with
// the constant weights from the Maxwellian of the state, and g_eq = f_eq
// (2 CV - SPACE) T. Leaves the multipliers in l: stored beside the
// populations, they start the first step's solves. (From zero, full Newton
// steps in double wander off without ever producing NaN for some states
// hotter than about 1.5, and stop at the cap far from the answer.)
template <class T, int Q>
__device__ __forceinline__ void startingEquilibrium(const Properties<T>& cell, T (&l)[4], T (&f)[Q], T (&g)[Q])
{
    maxwellianRestart(l, cell);
    equilibriumGenericDual<T, T, Q, false>(l, cell, 0);
    const T kappa = gEquilibriumFactor(cell.temperature);
    for (int i = 0; i < Q; ++i) {
        f[i] = _equilibriumFunction(l, cell, i);
        g[i] = f[i] * kappa;
    }
}

// The starting populations of a state on the temperature-dependent path: the
// equilibrium with the weights of the state's own temperature (held within the
// band of cellWeightTemperature, as the step holds them), so that a
// uniform state is a fixed point of that path's step (its edge columns pass
// the populations on uncollided). The solve starts from the Maxwellian
// relative to those weights (exact at rest), full Newton steps, the step that
// passes the tolerance not applied. Leaves the multipliers in l.
template <class T, int Q>
__device__ __forceinline__ void startingCellWeightEquilibrium(const Properties<T>& cell, T (&l)[4], T (&f)[Q],
                                                              T (&g)[Q])
{
    static_assert(Q == 49, "the solver works on D2Q49");
    const Vec4<T> W = _getWeights(cellWeightTemperature(cell.temperature));
    const OwnCellWeights<T> weights{{W.x, W.y, W.z, W.w}, {T(1) / W.x, T(1) / W.y, T(1) / W.z, T(1) / W.w}};
    cellWeightMaxwellian(cell, l);
    const T tolerance = PrecisionTraits<T>::equilibrium_tolerance;
    for (int it = 0; it < GENERIC_CAP_CONSTANT_WEIGHTS; ++it) {
        T J[4][4], r[4], delta[4];
        newtonSystem<T, true>(l, cell, weights, J, r);
        newtonStepSolve<T, true>(J, r, delta);
        if (!(stepNorm(delta) >= tolerance)) break;  // converged, or no finite step
        for (int k = 0; k < 4; ++k) l[k] += delta[k];
    }
    const T kappa = gEquilibriumFactor(cell.temperature);
    for (int i = 0; i < Q; ++i) {
        f[i] = equilibriumValue(l, weights, i);
        g[i] = f[i] * kappa;
    }
}

}  // namespace Pipeline2D
