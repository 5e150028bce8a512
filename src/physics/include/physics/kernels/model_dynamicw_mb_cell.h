#pragma once
// One cell of the temperature-dependent D2Q49 step (kernels/model_dynamicw_mb.h).
// ws and ws_inv are the block's shared weight rows (W0..W3 and their
// reciprocals); the cell uses only its column t.

#include <cstdint>
#include <type_traits>

#include "config/solver_typedefs.h"
#include "physics/kernels/block_plane_tables.h"
#include "physics/model/boundaries/edge_snapshot.h"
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
    T f[Q], g[Q], feq[Q];

    // Open edge columns: the source cell's start-of-step populations, uncollided.
    if (x > nx - 1 - OPEN_EDGE_COLUMNS || x < OPEN_EDGE_COLUMNS) {
        loadColumnSnapshot<T>(sys, x, y, dims, f, g);
        stage_nocollision(f, g, sys, idx, x, y, dims);
        return;
    }

    Properties<T> cell;
    getCellPropertiesDual<T, T4, Q, K, false>(f_dram, g_dram, sys, cell, idx);
    T l[4];
    getMultipliers(scalars<T>(sys->fields), l, idx, N);
    setCellWeights(ws, ws_inv, t, cell.temperature);

    Vec3<T> bounds{T(0), T(0), T(0)};
    const Vec2<bool> flags = wedge_freeslip_bc(ws, ws_inv, bounds, f, g, feq, l, cell, sys, x, y, idx, N, dims,
                                               params, t);
    if (flags.y) {
        // Band cell: relaxed entropically from its band state with the band weights.
        const T a = relaxEntropyBS<T, T, Q, B>(cell, bounds, f, feq, ws_inv, t, idx, params).x;
        stage_fields(sys, cell, idx, N, dims, params);
        setMultipliers(fieldBuffer, l, idx, N);
        collideAndStage(f, g, feq, cell, sys, a, idx, x, y, dims, params);
        return;
    }
    if (flags.x) {
        // Solid cell: NaN in planes 0..5 and in every outgoing population.
        const T nan = solidMarker<T>();
        for (int p = 0; p <= 5; ++p) fieldBuffer[address64(idx, p, N)] = nan;
        for (int i = 0; i < Q; ++i) feq[i] = nan;
        collide_basic_slipBoundary(feq, cell, sys, x, y, dims, idx);
        return;
    }

    bounds = equilibriumGenericDualFused<T, T, T4, Q, K, B>(l, cell, f_dram, idx, ws, t, f, feq);
    setMultipliers(fieldBuffer, l, idx, N);
    stage_fields(sys, cell, idx, N, dims, params);
    const T a = relaxEntropyBS<T, T, Q, B>(cell, bounds, f, feq, ws_inv, t, idx, params).x;
    // The double multipliers take plane 0 alone; plane 1 carries the factor.
    if constexpr (std::is_same_v<T, double>) fieldBuffer[address64(idx, DYNAMIC_WEIGHTS_FACTOR_PLANE, N)] = a;
    collideAndStage(ws, f_dram, g_dram, f, l, feq, cell, sys, a, idx, x, y, dims, params, t);
}

}  // namespace Pipeline2D
