#pragma once
// One cell of the temperature-dependent D2Q49 step (kernels/model_dynamicw_mb.h).
// ws and ws_inv are the block's shared weight rows (W0..W3 and their
// reciprocals); the cell uses only its column t.

#include <cstdint>
#include <type_traits>

#include "config/solver_typedefs.h"
#include "physics/kernels/block_plane_tables.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/boundaries/wedge_freeslip.h"
#include "physics/model/entropy/relaxation.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_fused.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/moments.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/vectors.h"
#include "physics/model/streaming/collide_and_stage.h"
#include "physics/model/streaming/record_planes.h"
#include "physics/model/streaming/staged_writers.h"
#include "platform/device.h"

namespace Pipeline2D {

// fieldBuffer plane that receives the relaxation factor in the double instances.
inline constexpr int DYNAMIC_WEIGHTS_FACTOR_PLANE = 1;
// Open edge columns on each side.
inline constexpr int OPEN_EDGE_COLUMNS = 3;

// The edge columns and the obstacle run out of line, each with arrays of its
// own, so that their run-time indexing stays out of the bulk cell's code.

// Open edge column: the source cell's start-of-step populations, uncollided,
// and their moments in planes 2..5 (no equilibrium: planes 0 and 1 are left alone).
template <class T, class T4, int Q, int K>
__device__ SOLVER_NOINLINE void edgeColumnStep(const SystemVariables<T4, Q, K>* sys, int x, int y, std::int64_t idx,
                                               dim3 dims)
{
    T f[Q], g[Q];
    loadColumnSnapshot<T>(sys, x, y, dims, f, g);
    stage_nocollision(f, g, sys, idx, x, y, dims);
    Properties<T> cell;
    getCellPropertiesDual(f, g, cell);
    stage_fields(sys, cell, idx, static_cast<std::int64_t>(dims.x) * dims.y);
}

// The cell's state as the bulk path has it when the obstacle is asked.
template <class T>
struct CellStart {
    Properties<T> cell;
    T l[4];
};

// The wedge: classifies the cell and finishes a band or solid cell (a band cell
// rewrites its column of the weight rows). False for a bulk cell, whose state
// and weights it leaves as they were.
template <class T, class T4, int Q, int K, bool B>
__device__ SOLVER_NOINLINE bool dynamicObstacleCellStep(T (*ws)[WEIGHT_ROW_LENGTH], T (*ws_inv)[WEIGHT_ROW_LENGTH],
                                                        int t, const SystemVariables<T4, Q, K>* sys,
                                                        const SolverParams* params, CellStart<T> start, int x, int y,
                                                        std::int64_t idx, std::int64_t N, dim3 dims)
{
    T* const fieldBuffer = scalars<T>(sys->fieldBuffer);
    T f[Q], g[Q], feq[Q];
    Properties<T> cell = start.cell;
    T l[4] = {start.l[0], start.l[1], start.l[2], start.l[3]};
    Vec3<T> bounds{T(0), T(0), T(0)};
    const Vec2<bool> flags = wedge_freeslip_bc(ws, ws_inv, bounds, f, g, feq, l, cell, sys, x, y, idx, N, dims,
                                               params, t);
    if (flags.y) {
        // Band cell: to the equilibrium of its band state (omega = beta / beta),
        // with the band weights. Its own populations do not carry the band
        // state's moments, so an entropic factor measured between the two means
        // nothing: it fell to zero on a slightly negative population (no
        // collision, the wall let the stream through) or rose towards 2 / beta
        // (the mismatch amplified).
        const T a = static_cast<T>(1.0 / params->beta);
        stage_fields(sys, cell, idx, N, dims, params);
        setMultipliers(fieldBuffer, l, idx, N);
        collideAndStage(f, g, feq, cell, sys, a, idx, x, y, dims, params);
        return true;
    }
    if (flags.x) {
        // Solid cell: NaN in planes 0..5 and in every outgoing population.
        const T nan = solidMarker<T>();
        for (int p = 0; p <= 5; ++p) fieldBuffer[address64(idx, p, N)] = nan;
        for (int i = 0; i < Q; ++i) feq[i] = nan;
        collide_basic_slipBoundary(feq, cell, sys, x, y, dims, idx);
        return true;
    }
    return false;
}

template <class T, class T4, int Q, int K, bool B>
__device__ __forceinline__ void dynamicWeightStep(T* const* f_dram, T* const* g_dram, T (*ws)[WEIGHT_ROW_LENGTH],
                                                  T (*ws_inv)[WEIGHT_ROW_LENGTH], int t,
                                                  const SystemVariables<T4, Q, K>* sys, const SolverParams* params,
                                                  int x, int y, dim3 dims)
{
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    const int nx = static_cast<int>(dims.x);
    T* const fieldBuffer = scalars<T>(sys->fieldBuffer);

    // An edge cell that the wedge covers is part of the wedge like any other
    // cell: a copy of its source would carry the solid cells' NaN (a solid
    // source's, or the incoming NaN that a band source rebuilds before it
    // collides) out of the wedge into the flow.
    if ((x > nx - 1 - OPEN_EDGE_COLUMNS || x < OPEN_EDGE_COLUMNS) &&
        !classifyWedge(wedgeFrame<T>(x, y, dims, params), WEDGE_BAND_WIDTH).x) {
        edgeColumnStep<T>(sys, x, y, idx, dims);
        return;
    }

    CellStart<T> start;
    getCellPropertiesDual<T, T4, Q, K, false>(f_dram, g_dram, sys, start.cell, idx);
    getMultipliers(scalars<T>(sys->fields), start.l, idx, N);
    setCellWeights(ws, ws_inv, t, start.cell.temperature);
    if (dynamicObstacleCellStep<T, T4, Q, K, B>(ws, ws_inv, t, sys, params, start, x, y, idx, N, dims)) return;

    // Bulk cell.
    Properties<T> cell = start.cell;
    T l[4] = {start.l[0], start.l[1], start.l[2], start.l[3]};
    T f[Q], feq[Q];
    const Vec3<T> bounds = equilibriumGenericDualFused<T, T, T4, Q, K, B>(l, cell, f_dram, idx, ws, t, f, feq);
    setMultipliers(fieldBuffer, l, idx, N);
    stage_fields(sys, cell, idx, N, dims, params);
    const T a = relaxEntropyBS<T, T, Q, B>(cell, bounds, f, feq, ws_inv, t, idx, params).x;
    // The double multipliers take plane 0 alone; plane 1 carries the factor.
    if constexpr (std::is_same_v<T, double>) fieldBuffer[address64(idx, DYNAMIC_WEIGHTS_FACTOR_PLANE, N)] = a;
    collideAndStage(ws, f_dram, g_dram, f, l, feq, cell, sys, a, idx, x, y, dims, params, t);
}

}  // namespace Pipeline2D
