#pragma once
// Where a population of velocity (cx, cy) leaving cell (x, y) lands. Three edge
// rules exist; each writer names its own:
//   periodic: x and y wrap (one wrap, enough for |c| <= 3 on lattices of at
//             least 3 x 3 cells);
//   open x:   a population that would leave through an x edge is dropped, y wraps;
//   lookup:   the y map of the population-array writers (-1..-4 -> ny-1..ny-4,
//             ny..ny+3 -> 0..3); for |cy| <= 3 it is the periodic wrap.
// A dropped population is reported as the index -1.

#include <cstdint>

#include "platform/device.h"

namespace Pipeline2D {

inline constexpr std::int64_t DROPPED = -1;

__host__ __device__ __forceinline__ int wrapY(int yn, int ny)
{
    if (yn < 0) yn += ny;
    if (yn >= ny) yn -= ny;
    return yn;
}

__host__ __device__ __forceinline__ std::int64_t periodicNeighbour(int x, int y, int cx, int cy, dim3 dims)
{
    const int nx = static_cast<int>(dims.x);
    int xn = x + cx;
    if (xn >= nx) xn -= nx;
    if (xn < 0) xn += nx;
    const int yn = wrapY(y + cy, static_cast<int>(dims.y));
    return static_cast<std::int64_t>(nx) * yn + xn;
}

__host__ __device__ __forceinline__ std::int64_t openXNeighbour(int x, int y, int cx, int cy, dim3 dims)
{
    const int xn = x + cx;
    if (xn < 0 || xn > static_cast<int>(dims.x) - 1) return DROPPED;
    const int yn = wrapY(y + cy, static_cast<int>(dims.y));
    return static_cast<std::int64_t>(dims.x) * yn + xn;
}

// The population-array writers' rule: x open, y looked up (periodic for |cy| <= 3).
__host__ __device__ __forceinline__ std::int64_t lookupNeighbour(int x, int y, int cx, int cy, dim3 dims)
{
    return openXNeighbour(x, y, cx, cy, dims);
}

// The lookup applied to x as well: periodic in both directions.
__host__ __device__ __forceinline__ std::int64_t lookupNeighbourBothAxes(int x, int y, int cx, int cy, dim3 dims)
{
    return periodicNeighbour(x, y, cx, cy, dims);
}

}  // namespace Pipeline2D
