#pragma once
// What the per-frame state check finds wrong with a cell's state, worst first:
// a non-finite density, velocity component or temperature; then a density or
// temperature that is not positive; then, where the weights follow the cell's
// temperature (cellWeights), a temperature outside the range where every
// weight is positive. The constant-weight model's weights are those of the
// reference temperature whatever the cell holds, so it can go on from any
// finite state with positive density and temperature that has an equilibrium
// on the lattice (latticeLimit below); a state without one leaves its cell's
// solve with NaN multipliers, which the check finds (FailedSolve).

#include <cmath>
#include <limits>

#include "physics/model/constants/positive_weights.h"
#include "platform/device.h"

namespace Pipeline2D {

enum class CellFault { None, NonFinite, NonPositive, OutOfRange, FailedSolve };

// Where D2Q49 (integer velocity components, |c| <= 3 per axis) holds an
// equilibrium. Populations f >= 0 with mass rho and mean velocity u have, per
// axis, a second moment about u of at least rho f (1 - f), f the fractional part
// of that component (all mass on the two whole velocities around it), and at
// most rho (9 - u^2) (all on -3 and 3); the trace is 2 rho T. A maximum-entropy
// equilibrium puts mass on every velocity, so it exists exactly inside these
// bounds: |ux|, |uy| < 3, T above the floor below, |u|^2 + 2T below 18.
inline constexpr double LATTICE_SPEED_LIMIT = 3.0;  // the largest |c| per axis
inline constexpr double LATTICE_ENERGY_LIMIT = 18.0;  // the largest |c|^2

// The coldest lattice temperature D2Q49 holds at velocity (ux, uy):
// (fx (1 - fx) + fy (1 - fy)) / 2; 0 at whole velocities, 0.125 at (n + 1/2, m),
// 0.25 at (n + 1/2, m + 1/2).
__host__ __device__ __forceinline__ double latticeTemperatureFloor(double ux, double uy)
{
    const double fx = ux - floor(ux), fy = uy - floor(uy);
    return 0.5 * (fx * (1.0 - fx) + fy * (1.0 - fy));
}

// True when one of the four multipliers a cell stored is NaN (its solve
// failed). `halves` holds their half-precision bits as the field planes do
// (generics/multipliers.h), l0 in bits 0-15: float plane 0 in bits 0-31 and
// plane 1 in bits 32-63, double the word of plane 0.
__host__ __device__ __forceinline__ bool storedMultipliersNaN(unsigned long long halves)
{
    for (int k = 0; k < 4; ++k) {
        const unsigned h = static_cast<unsigned>(halves >> (16 * k)) & 0xFFFFu;
        if ((h & 0x7C00u) == 0x7C00u && (h & 0x03FFu) != 0u) return true;
    }
    return false;
}

enum class LatticeLimit { None, Speed, Energy, Cold };

// Which bound of the lattice a finite state passes (a component at 3 or
// beyond, then |u|^2 + 2T at 18 or above, then T at the floor or below).
__host__ __device__ __forceinline__ LatticeLimit latticeLimit(double ux, double uy, double temperature)
{
    if (fabs(ux) >= LATTICE_SPEED_LIMIT || fabs(uy) >= LATTICE_SPEED_LIMIT) return LatticeLimit::Speed;
    if (ux * ux + uy * uy + 2.0 * temperature >= LATTICE_ENERGY_LIMIT) return LatticeLimit::Energy;
    if (temperature <= latticeTemperatureFloor(ux, uy)) return LatticeLimit::Cold;
    return LatticeLimit::None;
}

// Where the constant-weight model stays within 3 % of the ideal gas. Where the
// hottest cell of a Mach 2 shock (started on its exact states) reaches
// CONSTANT_WEIGHT_T_MAX, the model puts the density behind it 3 % above the
// ideal gas's (its speed 3 % short where that cell reaches 1.07); cooler
// shocks, nearer the reference temperature 0.698, are closer. Fast gas leaves
// it as well: its equilibrium is the Maxwellian's only while the Maxwellian
// fits on the velocity set (|c| <= 3 per axis). The sound speeds of a run
// (a small pulse along or across a uniform stream) pass 3 % where |u| plus
// CONSTANT_WEIGHT_THERMAL_WIDTHS thermal widths sqrt(T) passes 3.4 to 3.55
// (CONSTANT_WEIGHT_REACH), its pressure across the stream where that sum
// passes 3.75 (a Mach 2.5 stream at 0.698: 4.56, the pressure across it 35 %
// high, the sound across it 14 % fast). Colder than CONSTANT_WEIGHT_T_MIN the
// Maxwellian is too narrow for the set: the sound speed of a run passes 3 %
// (+3.1 % at rest at 0.40, +7.8 % at 0.30) and the energy flux of slow gas
// too (from 0.385). The run goes on; the per-frame check warns once.
inline constexpr double CONSTANT_WEIGHT_T_MAX = 0.98;
inline constexpr double CONSTANT_WEIGHT_T_MIN = 0.42;
inline constexpr double CONSTANT_WEIGHT_THERMAL_WIDTHS = 2.5;
inline constexpr double CONSTANT_WEIGHT_REACH = 3.4;

enum class ConstantWeightLimit { None, Hot, Cold, Fast };

// Which limit of the constant-weight model's accurate region a finite state
// with positive temperature passes (hot before cold before fast).
template <class T>
__host__ __device__ __forceinline__ ConstantWeightLimit constantWeightLimit(T ux, T uy, T temperature)
{
    if (temperature > static_cast<T>(CONSTANT_WEIGHT_T_MAX)) return ConstantWeightLimit::Hot;
    if (temperature < static_cast<T>(CONSTANT_WEIGHT_T_MIN)) return ConstantWeightLimit::Cold;
    const T speed = sqrt(ux * ux + uy * uy);
    if (speed + static_cast<T>(CONSTANT_WEIGHT_THERMAL_WIDTHS) * sqrt(temperature) >
        static_cast<T>(CONSTANT_WEIGHT_REACH)) {
        return ConstantWeightLimit::Fast;
    }
    return ConstantWeightLimit::None;
}

// False for NaN and for infinities; the same on the device and on the host.
template <class T>
__host__ __device__ __forceinline__ bool finiteValue(T x)
{
    return fabs(x) <= std::numeric_limits<T>::max();
}

template <class T>
__host__ __device__ __forceinline__ CellFault cellFault(T density, T ux, T uy, T temperature, bool cellWeights)
{
    if (!finiteValue(density) || !finiteValue(ux) || !finiteValue(uy) || !finiteValue(temperature)) {
        return CellFault::NonFinite;
    }
    if (!(density > T(0)) || !(temperature > T(0))) return CellFault::NonPositive;
    if (cellWeights && !lattice::inPositiveWeightRange(temperature)) return CellFault::OutOfRange;
    return CellFault::None;
}

}  // namespace Pipeline2D
