#pragma once
// Writers of one cell's outgoing populations and field planes on the staged
// record SystemVariables<T4, 49, 8> (the staging-plane scheme):
//   velocity 0 and velocities 9..48   in place: dist[i], dist[49 + i] at the cell;
//   velocities 1..8                   pushed now: distBuffer[i - 1] (f) and
//                                     distBuffer[K + i - 1] (g) at the neighbour;
// velocities 9..48 are pushed later in batches of eight by stream_sync.
// Each writer names its edge rule (streaming/neighbour_rules.h).

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/cell_state.h"
#include "physics/model/generics/properties.h"
#include "physics/model/streaming/neighbour_rules.h"
#include "physics/model/streaming/record_planes.h"
#include "physics/model/streaming/velocity_components.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

// Velocities pushed by the step itself; the others stay in place until stream_sync.
inline constexpr int FIRST_STAGED_VELOCITY = 1;
inline constexpr int LAST_STAGED_VELOCITY = 8;

enum class EdgeRule { Periodic, OpenX };

template <EdgeRule rule>
__device__ __forceinline__ std::int64_t neighbourOf(int x, int y, int cx, int cy, dim3 dims)
{
    if constexpr (rule == EdgeRule::Periodic) {
        return periodicNeighbour(x, y, cx, cy, dims);
    } else {
        return openXNeighbour(x, y, cx, cy, dims);
    }
}

// Pushes f and g of staged velocity i (1..8) to the neighbour's staging words.
template <EdgeRule rule, class T, class T4, int Q, int K>
__device__ __forceinline__ void stageVelocity(const SystemVariables<T4, Q, K>* sys, int i, T f, T g, int x, int y,
                                              dim3 dims)
{
    static_assert(K >= LAST_STAGED_VELOCITY, "the step stages velocities 1..8");
    const std::int64_t target = neighbourOf<rule>(x, y, velocityX<T>(i), velocityY<T>(i), dims);
    if (target == DROPPED) return;
    fStaging<T>(sys, i - 1)[target] = f;
    gStaging<T>(sys, i - 1)[target] = g;
}

// Writes the given populations unchanged (copied edge rows and columns and the
// staged initial state); periodic.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void stage_nocollision(const T (&f)[Q], const T (&g)[Q], const SystemVariables<T4, Q, K>* sys,
                                                  std::int64_t idx, int x, int y, dim3 dims)
{
    fPlane<T>(sys, 0)[idx] = f[0];
    gPlane<T>(sys, 0)[idx] = g[0];
LATTICE_UNROLL
    for (int i = FIRST_STAGED_VELOCITY; i <= LAST_STAGED_VELOCITY; ++i) {
        stageVelocity<EdgeRule::Periodic>(sys, i, f[i], g[i], x, y, dims);
    }
LATTICE_UNROLL
    for (int i = LAST_STAGED_VELOCITY + 1; i < Q; ++i) {
        fPlane<T>(sys, i)[idx] = f[i];
        gPlane<T>(sys, i)[idx] = g[i];
    }
}

// Edge and nozzle cells: the equilibrium of the multipliers l as outgoing f and
// g, nothing relaxed; open x. In-place velocities go through the plane tables.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void collideAndStageNOCOLLISION(T* const* f_dram, T* const* g_dram, const T (&l)[4],
                                                           const Properties<T>& cell,
                                                           const SystemVariables<T4, Q, K>* sys, std::int64_t idx,
                                                           int x, int y, dim3 dims)
{
    const T kappa = gEquilibriumFactor(cell.temperature);
LATTICE_UNROLL
    for (int i = FIRST_STAGED_VELOCITY; i <= LAST_STAGED_VELOCITY; ++i) {
        const T feq = _equilibriumFunction(l, cell, i);
        stageVelocity<EdgeRule::OpenX>(sys, i, feq, kappa * feq, x, y, dims);
    }
    {
        const T feq = _equilibriumFunction(l, cell, 0);
        f_dram[0][idx] = feq;
        g_dram[0][idx] = kappa * feq;
    }
LATTICE_UNROLL
    for (int i = LAST_STAGED_VELOCITY + 1; i < Q; ++i) {
        const T feq = _equilibriumFunction(l, cell, i);
        f_dram[i][idx] = feq;
        g_dram[i][idx] = kappa * feq;
    }
}

// Solid cells: the caller passes an equilibrium array filled with NaN, so the
// cell sends NaN in every outgoing f and g (in place and staged, open x); the
// band cells downstream rebuild exactly those populations.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void collide_basic_slipBoundary(const T (&feq)[Q], const Properties<T>& cell,
                                                           const SystemVariables<T4, Q, K>* sys, int x, int y,
                                                           dim3 dims, std::int64_t idx)
{
    const T kappa = gEquilibriumFactor(cell.temperature);
    fPlane<T>(sys, 0)[idx] = feq[0];
    gPlane<T>(sys, 0)[idx] = kappa * feq[0];
LATTICE_UNROLL
    for (int i = FIRST_STAGED_VELOCITY; i <= LAST_STAGED_VELOCITY; ++i) {
        stageVelocity<EdgeRule::OpenX>(sys, i, feq[i], kappa * feq[i], x, y, dims);
    }
LATTICE_UNROLL
    for (int i = LAST_STAGED_VELOCITY + 1; i < Q; ++i) {
        fPlane<T>(sys, i)[idx] = feq[i];
        gPlane<T>(sys, i)[idx] = kappa * feq[i];
    }
}

// fieldBuffer planes 2..5: density, ux, uy, temperature.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void stage_fields(const SystemVariables<T4, Q, K>* sys, const Properties<T>& cell,
                                             std::int64_t idx, std::int64_t N, dim3 /*dims*/ = dim3(),
                                             const SolverParams* /*params*/ = nullptr)
{
    writeStatePlanes(scalars<T>(sys->fieldBuffer), cell, idx, N);
}

// fieldBuffer planes 2..5 all set to value (NaN marks a solid cell); planes 0
// and 1 are left alone.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void stage_custom(T value, const SystemVariables<T4, Q, K>* sys,
                                             const Properties<T>& /*cell*/, std::int64_t idx, std::int64_t N,
                                             dim3 /*dims*/ = dim3(), const SolverParams* /*params*/ = nullptr)
{
    T* out = scalars<T>(sys->fieldBuffer);
LATTICE_UNROLL
    for (int p = 2; p <= 5; ++p) out[address64(idx, p, N)] = value;
}

}  // namespace Pipeline2D
