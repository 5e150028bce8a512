#pragma once
// The restarts of the constant-weight Newton solvers and their decision at the
// cap. Restart values when a solve has run away: first the multipliers of the
// Maxwellian of the cell's (rho, u, T), then zero.
// The constant weights already carry a Gaussian of variance T0 (the reference
// temperature), so relative to them
//   l0 = ln rho - ln(T/T0) - |u|^2/(2T),  l1,2 = u/T,  l3 = 1/(2 T0) - 1/(2T),
// which puts the Newton iteration next to the answer. The two logarithms are
// taken in single precision.

#include <limits>

#include "physics/model/constants/precision_traits.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/equilibrium/cell_weight_temperature.h"
#include "physics/model/generics/device_math.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T>
__device__ __forceinline__ void maxwellianRestart(T (&l)[4], const Properties<T>& cell)
{
    const T t = cell.temperature;
    const T t0 = static_cast<T>(REFERENCE_TEMPERATURE);
    const float ln_rho = logf(static_cast<float>(cell.density));
    const float ln_ratio = logf(static_cast<float>(t / t0));
    const T u2 = cell.ux * cell.ux + cell.uy * cell.uy;
    const T half_inv_t = T(0.5) / t;
    l[0] = static_cast<T>(ln_rho - ln_ratio) - u2 * half_inv_t;
    l[1] = cell.ux / t;
    l[2] = cell.uy / t;
    l[3] = T(0.5) / t0 - half_inv_t;
}

// The tries of a constant-weight solve: from the caller's multipliers, then,
// should that one run away, from the cell's Maxwellian, then from zero, and
// last from the cell's density alone (l0 = ln rho, the rest zero).
// Very cold states at whole lattice velocities (T 0.03 and below in float,
// 0.01 in double) have a Maxwellian narrower than the lattice's spacing: its
// populations off the cell's own velocity underflow against it, the Newton
// matrix is singular and the try ends in NaN within a few steps, while steps
// from zero reach those states in 9 to 60 (held to unit length: full steps
// from zero overflow in float at |u| 2 for densities of 2 and more). In float
// a few of them (7 of 1584 states at whole velocities, T 0.002 to 0.05,
// densities 0.05 to 8, among them density 0.3 at (0, -2), T 0.005) stall
// there above the round-off floor through the cap, and full steps from the
// density reach each of those within 60 (that try alone would miss 44 of 420
// others; starting from ln rho rather than zero takes the density out of the
// iteration, so that its steps do not overflow for dense cells).
enum ConstantWeightTry : int { FROM_CALLER = 0, FROM_MAXWELLIAN = 1, FROM_ZERO = 2, FROM_DENSITY = 3 };

template <class T>
__device__ __forceinline__ void restartValues(T (&l)[4], const Properties<T>& cell, int attempt)
{
    if (attempt == FROM_MAXWELLIAN) {
        maxwellianRestart(l, cell);
    } else {
        l[0] = attempt == FROM_DENSITY ? device_log(cell.density) : T(0);
        l[1] = l[2] = l[3] = T(0);
    }
}

// The length factor of a Newton step of the given norm in the constant-weight
// solvers: 1 (the full step) from the caller's multipliers and from the
// density; from the Maxwellian and from zero a step is held to unit length.
// Full steps overshoot from the Maxwellian of hot states (T above about 4 at
// rest, lower when moving): l0 lands far above the answer, the exponentials
// overflow and the solve ends in NaN. Held to unit length the solve reaches
// every state with |u|^2 + 2T up to 17 (T up to 8.5 at rest), in float and
// double, within 60 steps.
template <class T>
__device__ __forceinline__ T restartStep(T norm, bool held)
{
    return held && norm > T(1) ? T(1) / norm : T(1);
}

// Whether a constant-weight try that has reached its cap (or a step that is
// not finite) has stalled on the round-off of the precision next to the
// answer, judged by the smallest step it took. Near the lattice's limits the
// steps of a stalled float solve wander over a band that reaches past the
// floor (at rest T 8.8: 6e-6 to 1.4e-4; at ux 1.5, T 0.13: 6e-6 to 2.4e-4);
// its last step falls anywhere in that band, its smallest at the bottom. The
// try then ends on the multipliers from which it took that smallest step.
template <class T>
__device__ __forceinline__ bool stalledOnRoundOff(T smallest_step)
{
    return smallest_step < PrecisionTraits<T>::equilibrium_round_off_floor;
}

// The tries of one constant-weight solve, shared by the plain and the fused
// solver (each tests convergence at its own place in the iteration):
//   ConstantWeightTries<T> tries(l, cap);
//   for (;;) {
//       ... delta, the Newton step from l, its norm, and rho_eq = sum f_eq at l
//       tries.note(norm, l, rho_eq);                // before l takes the step
//       l += tries.stepLength(norm) * delta;
//       ... break when converged
//       if (tries.afterStep(norm, l, cell) == TryOutcome::Done) break;
//   }
// `it` counts the iterations of all tries.
enum class TryOutcome { Go, Restarted, Done };

template <class T>
struct ConstantWeightTries {
    int it = 0;
    int attempt = FROM_CALLER;
    int cap;  // iterations of each try
    int end;  // the cap of the current try
    T smallest = std::numeric_limits<T>::infinity();  // its smallest step, taken from best
    T best[4];
    T best_density;  // sum f_eq at best

    __device__ __forceinline__ ConstantWeightTries(const T (&l)[4], int cap_)
        : cap(cap_), end(cap_), best{l[0], l[1], l[2], l[3]}, best_density(std::numeric_limits<T>::quiet_NaN())
    {
    }

    // The step of this norm is about to be taken from l, where the
    // equilibrium's density is rho_eq.
    __device__ __forceinline__ void note(T norm, const T (&l)[4], T rho_eq)
    {
        if (norm < smallest) {
            smallest = norm;
            best_density = rho_eq;
LATTICE_UNROLL
            for (int k = 0; k < 4; ++k) best[k] = l[k];
        }
    }

    __device__ __forceinline__ T stepLength(T norm) const
    {
        return restartStep(norm, attempt == FROM_MAXWELLIAN || attempt == FROM_ZERO);
    }

    // After a step that did not converge. A try that has run away (a step
    // that is not finite, or its cap) ends the solve on the multipliers of its
    // smallest step when it stalled on round-off (their density: best_density),
    // on NaN when it was the last try; else l restarts from the next try's
    // values (Restarted).
    __device__ __forceinline__ TryOutcome afterStep(T norm, T (&l)[4], const Properties<T>& cell)
    {
        ++it;
        if (isfinite(norm) && it != end) return TryOutcome::Go;
        if (stalledOnRoundOff(smallest)) {
LATTICE_UNROLL
            for (int k = 0; k < 4; ++k) l[k] = best[k];
            return TryOutcome::Done;
        }
        if (attempt == FROM_DENSITY) {
            l[0] = l[1] = l[2] = l[3] = std::numeric_limits<T>::quiet_NaN();
            return TryOutcome::Done;
        }
        restartValues(l, cell, ++attempt);
        smallest = std::numeric_limits<T>::infinity();
        end = it + cap;
        return TryOutcome::Restarted;
    }
};

// Shifts l0 so that the equilibrium of l, whose density is rho_eq, carries
// the density rho: every f_eq scales by rho / rho_eq, and the velocity and
// temperature it carries stay. (NaN multipliers stay NaN.)
template <class T>
__device__ __forceinline__ void keepDensity(T (&l)[4], T rho, T rho_eq)
{
    l[0] += device_log1p((rho - rho_eq) / rho_eq);
}

// The same Maxwellian relative to the per-cell weights of the
// temperature-dependent model, which carry a Gaussian of variance
// Tw = cellWeightTemperature(T): l0 = ln rho - ln(T/Tw) - |u|^2/(2T),
// l1,2 = u/T, l3 = 1/(2 Tw) - 1/(2T); where Tw = T, l0 = ln rho - |u|^2/(2T)
// and l3 = 0 (exact at rest).
template <class T>
__host__ __device__ __forceinline__ void cellWeightMaxwellian(const Properties<T>& cell, T (&l)[4])
{
    const T t = cell.temperature;
    const T inverse_t = T(1) / t;
    l[1] = cell.ux * inverse_t;
    l[2] = cell.uy * inverse_t;
    l[0] = device_log(cell.density) - T(0.5) * (cell.ux * l[1] + cell.uy * l[2]);
    l[3] = T(0);
    const T tw = cellWeightTemperature(t);
    if (tw != t) {
        l[0] -= device_log(t / tw);
        l[3] = T(0.5) / tw - T(0.5) * inverse_t;
    }
}

}  // namespace Pipeline2D
