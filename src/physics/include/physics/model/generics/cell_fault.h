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

// Up to this lattice temperature (1.9 times the reference 0.698) the
// constant-weight model keeps the total enthalpy of a steady flow within 3 % of
// what enters; hotter gas gains it (10 % at 1.45, 35 % at 2.1 in a wedge's
// wake). The run goes on; the per-frame check warns once.
inline constexpr double CONSTANT_WEIGHT_T_MAX = 1.33;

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
