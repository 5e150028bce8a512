#pragma once
// Restart values of the constant-weight Newton solvers when a solve has run
// away: the multipliers of the Maxwellian of the cell's (rho, u, T).
// The constant weights already carry a Gaussian of variance T0 (the reference
// temperature), so relative to them
//   l0 = ln rho - ln(T/T0) - |u|^2/(2T),  l1,2 = u/T,  l3 = 1/(2 T0) - 1/(2T),
// which puts the Newton iteration next to the answer. The two logarithms are
// taken in single precision.

#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/equilibrium/cell_weight_temperature.h"
#include "physics/model/generics/device_math.h"
#include "physics/model/generics/properties.h"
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

// The length factor of a Newton step of the given norm in the constant-weight
// solvers: 1 (the full step) until the solve restarts; from the Maxwellian a
// step is held to unit length. Full steps overshoot from the Maxwellian of hot
// states (T above about 4 at rest, lower when moving): l0 lands far above the
// answer, the exponentials overflow and the solve ends in NaN. Held to unit
// length the solve reaches every state with |u|^2 + 2T up to 17 (T up to 8.5
// at rest), in float and double, within 60 steps.
template <class T>
__device__ __forceinline__ T restartStep(T norm, bool restarted)
{
    return restarted && norm > T(1) ? T(1) / norm : T(1);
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
