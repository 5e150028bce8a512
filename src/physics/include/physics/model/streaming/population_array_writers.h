#pragma once
// Writers of the population-array record Variables<T4, T4>: dist and distBuffer
// each hold 98 planes of N scalars (f of velocity i in plane i, g in plane
// 49 + i). A writer pushes every velocity of the cell, 0 included, into
// distBuffer at the neighbour of velocity i. Only the population-array kernels
// use them (kernels/population_array.h).
//
//   stream                     f only, f + w (f_eq - f)             lookup rule
//   streamDual                 f and g, w = alpha beta, g from dist  open x
//   streamDual1                the same collision in double         lookup rule
//   stream_nocollision         given f and g unchanged              lookup rule
//   stream_basic_slipBoundary  NaN of a solid cell                  open x
//   stream_basic_bc            given f unchanged                    periodic
// (The lookup rule is open in x and wraps y.)

#include <cmath>
#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/cell_state.h"
#include "physics/model/generics/properties.h"
#include "physics/model/streaming/neighbour_rules.h"
#include "physics/model/streaming/record_planes.h"
#include "physics/model/streaming/staged_writers.h"
#include "physics/model/streaming/velocity_components.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class T4>
__device__ __forceinline__ void pushPopulation(const Variables<T4, T4>* vars, int plane, std::int64_t target,
                                               std::int64_t N, T value)
{
    if (target == DROPPED) return;
    scalars<T>(vars->distBuffer)[address64(target, plane, N)] = value;
}

// The first Q velocities (Q = 49, or 21 for the reduced single-population lattice).
template <int Q, class T, class T4>
__device__ __forceinline__ void stream(const T (&f)[49], const T (&feq)[49], const Variables<T4, T4>* vars, T omega,
                                       std::int64_t /*idx*/, int x, int y, dim3 dims, std::int64_t N)
{
    static_assert(Q <= 49, "the single-population lattices use at most the 49 velocities");
    for (int i = 0; i < Q; ++i) {
        const std::int64_t target = lookupNeighbour(x, y, velocityX<T>(i), velocityY<T>(i), dims);
        pushPopulation(vars, i, target, N, f[i] + omega * (feq[i] - f[i]));
    }
}

template <class T, class T4>
__device__ __forceinline__ void streamDual(const T (&f)[49], const T (&feq)[49], const Variables<T4, T4>* vars,
                                           const Properties<T>& cell, T alpha, std::int64_t idx, int x, int y,
                                           dim3 dims, std::int64_t N, const SolverParams* params)
{
    const T omega = alpha * static_cast<T>(params->beta);
    const T kappa = gEquilibriumFactor(cell.temperature);
    const T* dist = scalars<T>(vars->dist);
    for (int i = 0; i < 49; ++i) {
        const std::int64_t target = openXNeighbour(x, y, velocityX<T>(i), velocityY<T>(i), dims);
        const T g = dist[address64(idx, 49 + i, N)];
        pushPopulation(vars, i, target, N, f[i] + omega * (feq[i] - f[i]));
        pushPopulation(vars, 49 + i, target, N, g + omega * (kappa * feq[i] - g));
    }
}

template <class T, class T4>
__device__ __forceinline__ void streamDual1(const T (&f)[49], const T (&g)[49], const T (&feq)[49],
                                            const Variables<T4, T4>* vars, const Properties<T>& cell, T alpha,
                                            std::int64_t /*idx*/, int x, int y, dim3 dims, std::int64_t N,
                                            const SolverParams* params)
{
    const double omega = static_cast<double>(alpha) * params->beta;
    const double kappa = (2.0 * CV_DEVICE - SPACE) * static_cast<double>(cell.temperature);
    for (int i = 0; i < 49; ++i) {
        const std::int64_t target = lookupNeighbour(x, y, velocityX<T>(i), velocityY<T>(i), dims);
        const double fe = feq[i];
        pushPopulation(vars, i, target, N, static_cast<T>(f[i] + omega * (fe - f[i])));
        pushPopulation(vars, 49 + i, target, N, static_cast<T>(g[i] + omega * (kappa * fe - g[i])));
    }
}

template <class T, class T4>
__device__ __forceinline__ void stream_nocollision(const T (&f)[49], const T (&g)[49], const Variables<T4, T4>* vars,
                                                   std::int64_t /*idx*/, int x, int y, dim3 dims, std::int64_t N)
{
    for (int i = 0; i < 49; ++i) {
        const std::int64_t target = lookupNeighbour(x, y, velocityX<T>(i), velocityY<T>(i), dims);
        pushPopulation(vars, i, target, N, f[i]);
        pushPopulation(vars, 49 + i, target, N, g[i]);
    }
}

template <class T, class T4>
__device__ __forceinline__ void stream_basic_slipBoundary(const T (&feq)[49], const Variables<T4, T4>* vars,
                                                          const Properties<T>& cell, std::int64_t /*idx*/, int x,
                                                          int y, dim3 dims, std::int64_t N)
{
    const T kappa = gEquilibriumFactor(cell.temperature);
    for (int i = 0; i < 49; ++i) {
        const std::int64_t target = openXNeighbour(x, y, velocityX<T>(i), velocityY<T>(i), dims);
        pushPopulation(vars, i, target, N, feq[i]);
        pushPopulation(vars, 49 + i, target, N, kappa * feq[i]);
    }
}

template <class T, class T4>
__device__ __forceinline__ void stream_basic_bc(const T (&f)[49], const Variables<T4, T4>* vars, std::int64_t /*idx*/,
                                                int x, int y, dim3 dims, std::int64_t N)
{
    for (int i = 0; i < 49; ++i) {
        const std::int64_t target = lookupNeighbourBothAxes(x, y, velocityX<T>(i), velocityY<T>(i), dims);
        pushPopulation(vars, i, target, N, f[i]);
    }
}

// fieldBuffer planes 0..5: pressure 4 rho T (rho0 T0 R of the case, from the
// gas properties), Mach number |u| / sqrt(1.4 T), density, ux, uy, temperature.
template <class T, class T4>
__device__ __forceinline__ void stage_fields(const Variables<T4, T4>* vars, const Properties<T>& cell,
                                             std::int64_t idx, std::int64_t N, const SolverParams* params)
{
    const double* gas = params->var != nullptr ? params->var : params->variables;
    const float scale = static_cast<float>(gas[1] * gas[2] * gas[3]);
    T* out = scalars<T>(vars->fieldBuffer);
    out[address64(idx, 0, N)] = T(4) * cell.density * cell.temperature * static_cast<T>(scale);
    out[address64(idx, 1, N)] =
        sqrt(cell.ux * cell.ux + cell.uy * cell.uy) / sqrt(static_cast<T>(1.4f) * cell.temperature);
    writeStatePlanes(out, cell, idx, N);
}

}  // namespace Pipeline2D
