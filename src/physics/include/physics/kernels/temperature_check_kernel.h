#pragma once
// Definition of the temperature check; included only by its instantiation files.

#include <cstdint>

#include "physics/kernels/temperature_check.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "physics/model/boundaries/wedge_freeslip.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/generics/cell_fault.h"
#include "physics/model/streaming/record_planes.h"

namespace Pipeline2D {

// The stored multipliers of cell idx (planes 0 and 1 in float, 0 in double).
__device__ __forceinline__ bool storedMultipliersNaN(const float* fields, std::int64_t idx, std::int64_t N)
{
    const unsigned long long w01 = __float_as_uint(fields[idx]);
    const unsigned long long w23 = __float_as_uint(fields[N + idx]);
    return storedMultipliersNaN(w01 | (w23 << 32));
}

__device__ __forceinline__ bool storedMultipliersNaN(const double* fields, std::int64_t idx, std::int64_t /*N*/)
{
    return storedMultipliersNaN(static_cast<unsigned long long>(__double_as_longlong(fields[idx])));
}

// True for a cell whose state planes carry no state after a step.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ bool uncheckedCell(const SystemVariables<T4, Q, K>* sys, const SolverParams* params,
                                              bool cellWeights, int x, int y, std::int64_t idx, dim3 dims)
{
    const int nx = static_cast<int>(dims.x);
    if (cellWeights) {
        // The open edge columns pass populations on and leave their field words alone.
        if (edgeColumnLine(x, nx) >= 0) return true;
        const Vec2<bool> flags = classifyWedge(wedgeFrame<T>(x, y, dims, params), WEDGE_BAND_WIDTH);
        return flags.x && !flags.y;
    }
    if (!boundary_enable) return false;
    if (default_boundary) {
        const Vec2<bool> flags = classifyWedge(wedgeFrame<T>(x, y, dims, params), WEDGE_BAND_WIDTH);
        return flags.x && !flags.y;
    }
    if (sys->boundary_mask.data == nullptr) return false;
    return maskCellFlags(static_cast<unsigned>(sys->boundary_mask.data[idx]), sys->normals.size).x;
}

template <class T, class T4, int Q, int K>
__global__ void check_temperature_range(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params,
                                        bool cellWeights, unsigned* first_cell)
{
    const unsigned x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= dims.x || y >= dims.y) return;
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    const T* fields = scalars<T>(sys->fields);
    const T ux = fields[UX_PLANE * N + idx], uy = fields[UY_PLANE * N + idx];
    const T temperature = fields[TEMPERATURE_PLANE * N + idx];
    CellFault fault = cellFault(fields[DENSITY_PLANE * N + idx], ux, uy, temperature, cellWeights);
    // A constant-weight cell whose solve failed keeps the moments it failed on.
    if (!cellWeights && fault == CellFault::None && storedMultipliersNaN(fields, idx, N)) {
        fault = CellFault::FailedSolve;
    }
    const bool outside = !cellWeights && fault == CellFault::None &&
                         constantWeightLimit(ux, uy, temperature) != ConstantWeightLimit::None;
    if (fault == CellFault::None && !outside) return;
    if (uncheckedCell<T>(sys, params, cellWeights, static_cast<int>(x), static_cast<int>(y), idx, dims)) return;
    atomicMin(first_cell + (outside ? 1 : 0), static_cast<unsigned>(idx));
}

}  // namespace Pipeline2D
