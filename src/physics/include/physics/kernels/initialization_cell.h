#pragma once
// The staged initialisation of one cell (kernels/initialization.h).

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/equilibrium/failed_solve.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/cell_state.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/generics/properties.h"
#include "physics/model/initial/constant_flow.h"
#include "physics/model/streaming/record_planes.h"
#include "physics/model/streaming/staged_writers.h"
#include "platform/device.h"

namespace Pipeline2D {

// Field plane of the debug iteration count; the last plane the staged kernels write.
inline constexpr int ITERATION_COUNT_PLANE = 6;

// The starting state of cell (x, y): constant_flow, then the nozzle start.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ Properties<T> initialState(const SystemVariables<T4, Q, K>* sys, const SolverParams* params,
                                                      unsigned x, unsigned y, dim3 dims)
{
    Properties<T> cell;
    InitialConditions::constant_flow(cell, x, y, dims, params);
    if (nozzle_flow && sys->boundary_mask.data != nullptr) {
        InitialConditions::nozzle_start(cell, x, sys->boundary_mask.data[static_cast<std::int64_t>(dims.x) * y + x]);
    }
    return cell;
}

template <class T, class T4>
__device__ __forceinline__ void writeStartingFields(T* buffer, const Properties<T>& cell, const T (&l)[4],
                                                    std::int64_t idx, std::int64_t N)
{
    setMultipliers(buffer, l, idx, N);
    writeStatePlanes(buffer, cell, idx, N);
    buffer[address64(idx, ITERATION_COUNT_PLANE, N)] = T(0);
}

// cellWeights: the starting equilibrium of the temperature-dependent path
// (weights of the cell's own temperature); otherwise the constant-weight
// equilibrium. Either way its multipliers are stored as the first warm start.
template <class T, bool cellWeights, class T4, int Q, int K>
__device__ __forceinline__ void initStagedCell(const SystemVariables<T4, Q, K>* sys, const SolverParams* params,
                                               int x, int y, dim3 dims)
{
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    const Properties<T> cell = initialState<T>(sys, params, x, y, dims);

    T f[Q], g[Q];
    T l[4] = {T(0), T(0), T(0), T(0)};
    if constexpr (cellWeights) {
        startingCellWeightEquilibrium(cell, l, f, g);
    } else {
        startingEquilibrium(cell, l, f, g);
        noteFailedSolve(l, params);
    }
    stage_nocollision(f, g, sys, idx, x, y, dims);

    writeStartingFields<T, T4>(scalars<T>(sys->fields), cell, l, idx, N);
    writeStartingFields<T, T4>(scalars<T>(sys->fieldBuffer), cell, l, idx, N);
}

}  // namespace Pipeline2D
