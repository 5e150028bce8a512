#pragma once
// The temperature at which the temperature-dependent model takes a cell's
// lattice weights: the cell's own temperature, held within
// [CELL_WEIGHTS_T_LOW, CELL_WEIGHTS_T_HIGH].
//
// The seven-velocity rule (weight_rule.h) matches the Gaussian's moments at
// every temperature where its weights are positive (positive_weights.h), but
// towards the ends of that range the weights lose the Gaussian's shape: cold,
// W2 falls and W3 grows (at T = 0.45 W3 is 6.7 times, at 0.40 27 times the
// sampled Gaussian's; W2 vanishes at 0.3675). The equilibrium of a moving cold
// cell, those weights tilted by exp(l1 cx), then carries wrong higher moments:
// behind the contact of a strong shock tube (star state T 0.42 to 0.50,
// u / sqrt(T) above 1) entropy waves grew by a quarter in 50 steps and cooled
// cells past the range, and the contact lagged. A colder or hotter cell takes
// the weights of the nearer end of the band instead; its multipliers still
// match its own moments (l3 makes up the difference, as it does for every cell
// of the constant-weight model), and a transient overshoot keeps positive
// weights. Both ends measured on shock tubes; the hot end matters less.

#include "platform/device.h"

namespace lattice {

inline constexpr double CELL_WEIGHTS_T_LOW = 0.6;
inline constexpr double CELL_WEIGHTS_T_HIGH = 1.2;

}  // namespace lattice

namespace Pipeline2D {

// NaN gives the low end.
template <class T>
__host__ __device__ __forceinline__ T cellWeightTemperature(T temperature)
{
    const T low = static_cast<T>(lattice::CELL_WEIGHTS_T_LOW);
    const T high = static_cast<T>(lattice::CELL_WEIGHTS_T_HIGH);
    if (!(temperature >= low)) return low;
    return temperature > high ? high : temperature;
}

}  // namespace Pipeline2D
