#pragma once
// The lattice temperatures at which every one-dimensional weight W0..W3 of the
// seven-velocity rule is positive. W1 and W3 are positive for every T > 0, W0
// down to T = 0 and up to beyond 1.8; W2 = T (-3/40 + T/4 - T^2/8) is positive
// only between the roots of T^2 - 2T + 3/5, 1 -+ sqrt(2/5). Outside this range
// the per-cell weights of the temperature-dependent model turn negative (their
// logarithms NaN), and the constant-weight equilibrium is far from the
// reference temperature its weights are taken at.

namespace lattice {

inline constexpr double POSITIVE_WEIGHTS_T_MIN = 0.36754446796632414;  // 1 - sqrt(0.4)
inline constexpr double POSITIVE_WEIGHTS_T_MAX = 1.6324555320336759;   // 1 + sqrt(0.4)

// False for NaN.
template <class T>
constexpr bool inPositiveWeightRange(T temperature)
{
    return temperature > static_cast<T>(POSITIVE_WEIGHTS_T_MIN) && temperature < static_cast<T>(POSITIVE_WEIGHTS_T_MAX);
}

}  // namespace lattice
