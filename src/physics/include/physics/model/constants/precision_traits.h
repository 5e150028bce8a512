#pragma once
// Everything that depends on the floating-point precision of a kernel: the D2Q49
// tables it reads, its tolerances and regularisations. The float and double
// instances of every lattice template take these from here.

#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/tolerances.h"

template <class T>
struct PrecisionTraits;

template <>
struct PrecisionTraits<float> {
    // Newton step norm below which the equilibrium multipliers count as converged.
    static constexpr float equilibrium_tolerance = ERR_FP32_EQUILIBRIUM;
    // A constant-weight solve that reaches its cap having taken a step below
    // this one has stalled on the round-off of the precision, next to the
    // answer: it counts as converged, on the multipliers of its smallest step
    // (stalledOnRoundOff). (Cold fast states, T 0.25 at |u| 2, stall at 5e-6 to
    // 1e-5; near the lattice's limits the band reaches 1e-4 and beyond.)
    static constexpr float equilibrium_round_off_floor = 20 * ERR_FP32_EQUILIBRIUM;
    // The same for the per-cell-weight boundary solver (compared in double).
    static constexpr double equilibrium_tolerance_cell_boundary = 2e-6;
    // Bracket width of the entropy bisection.
    static constexpr float bisection_tolerance = ERR_FP32_BISECTION;
    // Newton search of the entropy root: |d alpha| and |dH| thresholds.
    static constexpr float newton_alpha_tolerance = ERR_FP32_BISECTION;
    static constexpr float newton_entropy_tolerance = ERR_FP32_BISECTION_ABS;
    // Regularisation of ln(g / w) in the sign test and the Newton search.
    static constexpr float entropy_epsilon = 1e-7f;
    // Regularisation in the bisection.
    static constexpr float bisection_epsilon = 1e-14f;

    __device__ __forceinline__ static const float (&e())[49][5] { return Pipeline2D::FP32::e; }
    __device__ __forceinline__ static const float (&ws())[49] { return Pipeline2D::FP32::ws; }
    __device__ __forceinline__ static const float (&ws_inverse())[49] { return Pipeline2D::FP32::ws_inverse; }
};

template <>
struct PrecisionTraits<double> {
    static constexpr double equilibrium_tolerance = ERR_FP64_EQUILIBRIUM;
    static constexpr double equilibrium_round_off_floor = 20 * ERR_FP64_EQUILIBRIUM;
    static constexpr double equilibrium_tolerance_cell_boundary = ERR_FP64_EQUILIBRIUM;
    static constexpr double bisection_tolerance = ERR_FP64_BISECTION;
    static constexpr double newton_alpha_tolerance = ERR_FP64_BISECTION;
    static constexpr double newton_entropy_tolerance = ERR_FP64_BISECTION;
    static constexpr double entropy_epsilon = 1e-14;
    static constexpr double bisection_epsilon = 1e-14;

    __device__ __forceinline__ static const double (&e())[49][5] { return Pipeline2D::FP64::e; }
    __device__ __forceinline__ static const double (&ws())[49] { return Pipeline2D::FP64::ws; }
    __device__ __forceinline__ static const double (&ws_inverse())[49] { return Pipeline2D::FP64::ws_inverse; }
};
