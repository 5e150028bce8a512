#pragma once
// Collision and staging of one cell: f' = f + w (f_eq - f), g' = g + w (g_eq - g)
// with g_eq = f_eq (2 CV - SPACE) T, written by the staging-plane scheme
// (velocities 1..8 pushed, 0 and 9..48 in place; staged_writers.h).
//
//   plane-table form     bulk cells of the constant-weight kernel; w = beta_relaxation * alpha
//                        (formed in double); f_eq from the array, which the equilibrium
//                        solver's final pass filled from these multipliers (no 49 more
//                        exponentials here): in double the values a rebuild from them would
//                        give, in float those scaled by rho / sum f_eq, so that f_eq keeps
//                        the cell's density (equilibrium_fused.h); g read through the g
//                        table; periodic.
//   dynamic-weight form  bulk cells of the temperature-dependent kernel; w = alpha * beta;
//                        per-cell weights from the shared rows; f and g read through the
//                        tables; open x.
//   array form           obstacle band cells; w = a * beta; f, g, f_eq from the arrays; open x.

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/generics/properties.h"
#include "physics/model/streaming/staged_writers.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class T4, int Q, int K>
__device__ __forceinline__ void collideAndStage(T* const* f_dram, T* const* g_dram, T* const* f_dram_buffer,
                                                T* const* g_dram_buffer, const T (&f)[Q], const T (&/*l*/)[4],
                                                const T (&feq)[Q], const Properties<T>& cell,
                                                const SystemVariables<T4, Q, K>* /*sys*/, T alpha, std::int64_t idx,
                                                int x, int y, dim3 dims, const SolverParams* /*params*/)
{
    const T omega = static_cast<T>(beta_relaxation * static_cast<double>(alpha));
    const T kappa = gEquilibriumFactor(cell.temperature);
    auto post = [&](int i, T& fo, T& go) {
        const T fe = feq[i];
        const T g = g_dram[i][idx];
        fo = f[i] + omega * (fe - f[i]);
        go = g + omega * (kappa * fe - g);
    };
LATTICE_UNROLL
    for (int i = FIRST_STAGED_VELOCITY; i <= LAST_STAGED_VELOCITY; ++i) {
        T fo, go;
        post(i, fo, go);
        const std::int64_t target = periodicNeighbour(x, y, velocityX<T>(i), velocityY<T>(i), dims);
        f_dram_buffer[i - 1][target] = fo;
        g_dram_buffer[i - 1][target] = go;
    }
    {
        T fo, go;
        post(0, fo, go);
        f_dram[0][idx] = fo;
        g_dram[0][idx] = go;
    }
LATTICE_UNROLL
    for (int i = LAST_STAGED_VELOCITY + 1; i < Q; ++i) {
        T fo, go;
        post(i, fo, go);
        f_dram[i][idx] = fo;
        g_dram[i][idx] = go;
    }
}

// W: the block's shared weight rows W0..W3, t: the thread's column.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void collideAndStage(const T (*W)[WEIGHT_ROW_LENGTH], T* const* f_dram, T* const* g_dram,
                                                const T (&/*f*/)[Q], const T (&l)[4], const T (&/*feq*/)[Q],
                                                const Properties<T>& cell, const SystemVariables<T4, Q, K>* sys,
                                                T alpha, std::int64_t idx, int x, int y, dim3 dims,
                                                const SolverParams* params, int t)
{
    const T omega = alpha * static_cast<T>(params->beta);
    const T kappa = gEquilibriumFactor(cell.temperature);
    const CellWeights<T> weights{W, nullptr, t};
    auto post = [&](int i, T& fo, T& go) {
        const T fe = equilibriumValue(l, weights, i);
        const T fi = f_dram[i][idx];
        const T gi = g_dram[i][idx];
        fo = fi + omega * (fe - fi);
        go = gi + omega * (kappa * fe - gi);
    };
    for (int i = FIRST_STAGED_VELOCITY; i <= LAST_STAGED_VELOCITY; ++i) {
        T fo, go;
        post(i, fo, go);
        stageVelocity<EdgeRule::OpenX>(sys, i, fo, go, x, y, dims);
    }
    {
        T fo, go;
        post(0, fo, go);
        f_dram[0][idx] = fo;
        g_dram[0][idx] = go;
    }
    for (int i = LAST_STAGED_VELOCITY + 1; i < Q; ++i) {
        T fo, go;
        post(i, fo, go);
        f_dram[i][idx] = fo;
        g_dram[i][idx] = go;
    }
}

template <class T, class T4, int Q, int K>
__device__ __forceinline__ void collideAndStage(const T (&f)[Q], const T (&g)[Q], const T (&feq)[Q],
                                                const Properties<T>& cell, const SystemVariables<T4, Q, K>* sys, T a,
                                                std::int64_t idx, int x, int y, dim3 dims, const SolverParams* params)
{
    const T omega = a * static_cast<T>(params->beta);
    const T kappa = gEquilibriumFactor(cell.temperature);
    auto fo = [&](int i) { return f[i] + omega * (feq[i] - f[i]); };
    auto go = [&](int i) { return g[i] + omega * (kappa * feq[i] - g[i]); };
    fPlane<T>(sys, 0)[idx] = fo(0);
    gPlane<T>(sys, 0)[idx] = go(0);
LATTICE_UNROLL
    for (int i = FIRST_STAGED_VELOCITY; i <= LAST_STAGED_VELOCITY; ++i) {
        stageVelocity<EdgeRule::OpenX>(sys, i, fo(i), go(i), x, y, dims);
    }
LATTICE_UNROLL
    for (int i = LAST_STAGED_VELOCITY + 1; i < Q; ++i) {
        fPlane<T>(sys, i)[idx] = fo(i);
        gPlane<T>(sys, i)[idx] = go(i);
    }
}

}  // namespace Pipeline2D
