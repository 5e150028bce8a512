#pragma once
// What the per-frame state check finds wrong with a cell's state, worst first:
// a non-finite density, velocity component or temperature; then a density or
// temperature that is not positive; then, where the weights follow the cell's
// temperature (cellWeights), a temperature outside the range where every
// weight is positive. The constant-weight model's weights are those of the
// reference temperature whatever the cell holds, so it can go on from any
// finite state with positive density and temperature.

#include <cmath>
#include <limits>

#include "physics/model/constants/positive_weights.h"
#include "platform/device.h"

namespace Pipeline2D {

enum class CellFault { None, NonFinite, NonPositive, OutOfRange };

// Where the hottest cell of a Mach 2 shock (started on its exact states)
// reaches this lattice temperature, the constant-weight model puts the density
// behind it 3 % above the ideal gas's (its speed 3 % short where that cell
// reaches 1.07); cooler shocks, nearer the reference temperature 0.698, are
// closer. The run goes on; the per-frame check warns once.
inline constexpr double CONSTANT_WEIGHT_T_MAX = 0.98;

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
