#pragma once
// Convergence tolerances of the equilibrium and entropy solvers. The device code
// reads them through PrecisionTraits; the host code uses them directly.

inline constexpr double ERR_FP64_EQUILIBRIUM = 1e-13;
inline constexpr float ERR_FP32_EQUILIBRIUM = 5e-6f;
inline constexpr double ERR_FP64_BISECTION = 1e-12;
inline constexpr float ERR_FP32_BISECTION = 1e-6f;
inline constexpr float ERR_FP32_BISECTION_ABS = 2e-7f;
