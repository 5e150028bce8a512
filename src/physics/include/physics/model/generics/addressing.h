#pragma once
// Cell and plane addressing: every buffer is a sequence of planes of N scalars,
// plane p of cell c at p*N + c, cell c = nx*y + x.

#include <cstdint>

#include "platform/device.h"

__host__ __device__ __forceinline__ std::int64_t address64(std::int64_t cell, std::int64_t plane, std::int64_t N)
{
    return cell + plane * N;
}

// Index of the cell at (column, row) of a lattice with the given extents; the
// product is formed in 32-bit unsigned arithmetic, then widened.
__host__ __device__ __forceinline__ std::int64_t address64(unsigned int column, unsigned int row, int /*unused*/,
                                                           dim3 extents, int /*plane*/)
{
    return static_cast<std::int64_t>(row * extents.x + column);
}
