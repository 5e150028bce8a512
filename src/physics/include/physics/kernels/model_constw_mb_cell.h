#pragma once
// One cell of the constant-weight D2Q49 step (kernels/model_constw_mb.h). The
// plane tables are the block's shared copies of the record's plane pointers.

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/kernels/block_plane_tables.h"
#include "physics/model/boundaries/wall_boundaries.h"
#include "physics/model/boundaries/wedge_freeslip.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/entropy/relaxation.h"
#include "physics/model/equilibrium/equilibrium_fused.h"
#include "physics/model/equilibrium/failed_solve.h"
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

template <class T>
struct PlaneTables {
    T* const* f_dram;         // 49 f planes
    T* const* g_dram;         // 49 g planes
    T* const* f_dram_buffer;  // 8 f staging planes
    T* const* g_dram_buffer;  // 8 g staging planes
};

// The paths of the cells that are not bulk cells run out of line, each with
// arrays of its own: they index their populations at run time, which would
// otherwise put the bulk cell's arrays into local memory as well.

// Edge or nozzle cell: its prescribed state or its copy. The caller has found
// that a rule takes the cell; the rule's state (double arithmetic) is formed here.
// Few arguments, all by value: the call then costs the bulk path no stack. The
// plane pointers are those of the block's tables, read from the record.
// The debug instance (B) writes the solve's iterations to DEBUG_ITERATION_PLANE.
template <class T, class T4, int Q, int K, bool B>
__device__ SOLVER_NOINLINE void edgeCellStep(const SystemVariables<T4, Q, K>* sys, const SolverParams* params, int x,
                                             int y, dim3 dims)
{
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    T* f_planes[Q];
    T* g_planes[Q];
    for (int i = 0; i < Q; ++i) {
        f_planes[i] = fPlane<T>(sys, i);
        g_planes[i] = gPlane<T>(sys, i);
    }
    Properties<T> cell{};
    T l[4] = {T(0), T(0), T(0), T(0)};
    T f[Q], g[Q], feq[Q];
    wall_boundaries<T, T4, Q, K, B>(f, g, feq, f_planes, g_planes, l, params, sys, cell, x, y, idx, N, dims);
}

// The obstacle (boundary_enable set): classifies the cell and finishes a band
// or solid cell. False for a bulk cell, which the caller then steps.
template <class T, class T4, int Q, int K>
__device__ SOLVER_NOINLINE bool obstacleCellStep(const SystemVariables<T4, Q, K>* sys, const SolverParams* params,
                                                 int x, int y, dim3 dims)
{
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    Properties<T> cell{};
    T l[4] = {T(0), T(0), T(0), T(0)};
    T f[Q], g[Q], feq[Q];
    Vec3<T> bounds{T(0), T(0), T(0)};
    const Vec2<bool> flags = default_boundary
                                 ? wedge_freeslip_bc(bounds, f, g, feq, l, cell, sys, x, y, idx, N, dims, params)
                                 : wedge_freeslip_frommask(bounds, f, g, feq, l, cell, sys, x, y, idx, N, dims, params);
    if (flags.y) {
        // Band cell: to the equilibrium of the band state (omega = beta / beta).
        noteFailedSolve(l, params);
        stage_fields(sys, cell, idx, N, dims, params);
        setMultipliers(scalars<T>(sys->fieldBuffer), l, idx, N);
        const T r = static_cast<T>(beta_relaxation_inverse);
        collideAndStage(f, g, feq, cell, sys, r, idx, x, y, dims, params);
        return true;
    }
    if (flags.x) {
        // Solid cell: NaN in planes 2..5 and in every outgoing population.
        const T nan = solidMarker<T>();
        stage_custom(nan, sys, cell, idx, N, dims, params);
        for (int i = 0; i < Q; ++i) feq[i] = nan;
        collide_basic_slipBoundary(feq, cell, sys, x, y, dims, idx);
        return true;
    }
    return false;
}

template <class T, class T4, int Q, int K, bool B>
__device__ __forceinline__ void constantWeightStep(const PlaneTables<T>& tables, const SystemVariables<T4, Q, K>* sys,
                                                   const SolverParams* params, int x, int y, dim3 dims)
{
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;

    // Edge and nozzle cells leave the step at their prescribed state or copy.
    if (wallRule(x, y, dims, params).action != WallAction::None) {
        edgeCellStep<T, T4, Q, K, B>(sys, params, x, y, dims);
        return;
    }
    if (boundary_enable && obstacleCellStep<T>(sys, params, x, y, dims)) return;

    // Bulk cell: every array below is indexed by constants only.
    T* const fieldBuffer = scalars<T>(sys->fieldBuffer);
    Properties<T> cell{};
    T l[4] = {T(0), T(0), T(0), T(0)};
    T f[Q], feq[Q];
    getCellPropertiesDual<T, T4, Q, K, B>(tables.f_dram, tables.g_dram, sys, cell, idx);
    getMultipliers(scalars<T>(sys->fields), l, idx, N);
    const Vec3<T> bounds = equilibriumGenericDualFused<T, T, T4, Q, K, B>(l, cell, tables.f_dram, idx, f, feq);
    if constexpr (B) fieldBuffer[address64(idx, DEBUG_ITERATION_PLANE, N)] = bounds.z;
    noteFailedSolve(l, params);
    setMultipliers(fieldBuffer, l, idx, N);
    stage_fields(sys, cell, idx, N, dims, params);
    const T alpha = relaxEntropyBSFLOAT<T, T, Q, B>(cell, bounds, f, feq, idx, params).x;
    collideAndStage(tables.f_dram, tables.g_dram, tables.f_dram_buffer, tables.g_dram_buffer, f, l, feq, cell, sys,
                    alpha, idx, x, y, dims, params);
}

}  // namespace Pipeline2D
