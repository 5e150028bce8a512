#pragma once
// Start-of-step copies of the cells that edge lines copy from.
//
// Edge rows of kind 4 (constant-weight kernel) take the populations of a cell
// further in: rows 0..2 those of rows 4..6, rows ny-3..ny-1 those of rows
// ny-6..ny-4. The open edge columns of the temperature-dependent kernel do the
// same with columns: 0..2 from 3..5, nx-3..nx-1 from nx-7..nx-5. Those source
// cells rewrite their in-place populations in the same launch, so the edge
// lines read a snapshot taken before the step by snapshot_edges
// (kernels/staging.h) instead of dist.
//
// The snapshot lives in the staged record's first unused staging slot,
// distBuffer[2K], and holds edgeSnapshotScalars(dims, Q) scalars: for each of
// the 2Q populations, six rows of nx cells (edge rows 0, 1, 2, ny-3, ny-2, ny-1
// in that order, each holding its source row), then for each population six
// columns of ny cells (edge columns 0, 1, 2, nx-3, nx-2, nx-1).

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/generics/unroll.h"
#include "physics/model/streaming/record_planes.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int EDGE_LINES_PER_SIDE = 3;
inline constexpr int EDGE_LINES = 2 * EDGE_LINES_PER_SIDE;
// Source offsets of the edge lines, in rows or columns towards the interior.
inline constexpr int BOTTOM_ROW_SOURCE_OFFSET = 4;
inline constexpr int TOP_ROW_SOURCE_OFFSET = 3;
inline constexpr int LEFT_COLUMN_SOURCE_OFFSET = 3;
inline constexpr int RIGHT_COLUMN_SOURCE_OFFSET = 4;

__host__ __device__ __forceinline__ std::int64_t edgeSnapshotScalars(dim3 dims, int Q)
{
    return 2LL * Q * EDGE_LINES * (static_cast<std::int64_t>(dims.x) + dims.y);
}

template <class T>
__host__ __device__ __forceinline__ std::uint64_t edgeSnapshotBytes(dim3 dims, int Q)
{
    return static_cast<std::uint64_t>(edgeSnapshotScalars(dims, Q)) * sizeof(T);
}

template <int Q, int K, class T4>
__host__ __device__ __forceinline__ Buffer<T4>& edgeSnapshotBuffer(SystemVariables<T4, Q, K>& sys)
{
    static_assert(2 * K < 2 * Q, "the snapshot needs a staging slot the scheme does not use");
    return sys.distBuffer[2 * K];
}

// Edge line of row y (0..5), or -1 when y is no edge row.
__host__ __device__ __forceinline__ int edgeRowLine(int y, int ny)
{
    if (y < EDGE_LINES_PER_SIDE) return y;
    if (y > ny - 1 - EDGE_LINES_PER_SIDE) return EDGE_LINES_PER_SIDE + (y - (ny - EDGE_LINES_PER_SIDE));
    return -1;
}
__host__ __device__ __forceinline__ int edgeColumnLine(int x, int nx) { return edgeRowLine(x, nx); }

// Source row of edge line s (0..5) and source column of edge line s.
__host__ __device__ __forceinline__ int rowLineSource(int s, int ny)
{
    return s < EDGE_LINES_PER_SIDE ? s + BOTTOM_ROW_SOURCE_OFFSET
                                   : ny - EDGE_LINES_PER_SIDE + (s - EDGE_LINES_PER_SIDE) - TOP_ROW_SOURCE_OFFSET;
}
__host__ __device__ __forceinline__ int columnLineSource(int s, int nx)
{
    return s < EDGE_LINES_PER_SIDE ? s + LEFT_COLUMN_SOURCE_OFFSET
                                   : nx - EDGE_LINES_PER_SIDE + (s - EDGE_LINES_PER_SIDE) - RIGHT_COLUMN_SOURCE_OFFSET;
}

// Scalar offsets of population p of position `along` on edge line s.
__host__ __device__ __forceinline__ std::int64_t rowSnapshotOffset(int p, int s, int x, dim3 dims)
{
    const std::int64_t nx = dims.x;
    return (static_cast<std::int64_t>(p) * EDGE_LINES + s) * nx + x;
}
template <int Q>
__host__ __device__ __forceinline__ std::int64_t columnSnapshotOffset(int p, int s, int y, dim3 dims)
{
    const std::int64_t rows = 2LL * Q * EDGE_LINES * dims.x;
    const std::int64_t ny = dims.y;
    return rows + (static_cast<std::int64_t>(p) * EDGE_LINES + s) * ny + y;
}

template <class T, class T4, int Q, int K>
__device__ __forceinline__ const T* edgeSnapshot(const SystemVariables<T4, Q, K>* sys)
{
    const T* snapshot = scalars<T>(sys->distBuffer[2 * K]);
    DEVICE_ASSERT(snapshot != nullptr && "edge lines need the start-of-step snapshot (distBuffer[2K])");
    return snapshot;
}

// The start-of-step f and g of the source cell of edge row y, at column x.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void loadRowSnapshot(const SystemVariables<T4, Q, K>* sys, int x, int y, dim3 dims,
                                                T (&f)[Q], T (&g)[Q])
{
    const T* snapshot = edgeSnapshot<T>(sys);
    const int s = edgeRowLine(y, static_cast<int>(dims.y));
    LATTICE_UNROLL
    for (int i = 0; i < Q; ++i) {
        f[i] = snapshot[rowSnapshotOffset(i, s, x, dims)];
        g[i] = snapshot[rowSnapshotOffset(Q + i, s, x, dims)];
    }
}

// The start-of-step f and g of the source cell of edge column x, at row y.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void loadColumnSnapshot(const SystemVariables<T4, Q, K>* sys, int x, int y, dim3 dims,
                                                   T (&f)[Q], T (&g)[Q])
{
    const T* snapshot = edgeSnapshot<T>(sys);
    const int s = edgeColumnLine(x, static_cast<int>(dims.x));
    LATTICE_UNROLL
    for (int i = 0; i < Q; ++i) {
        f[i] = snapshot[columnSnapshotOffset<Q>(i, s, y, dims)];
        g[i] = snapshot[columnSnapshotOffset<Q>(Q + i, s, y, dims)];
    }
}

// One thread of snapshot_edges: thread t < 6 nx copies one cell of a source
// row, the next 6 ny threads one cell of a source column. Lines whose source
// lies outside the lattice are skipped (such lattices are refused for the
// rules that read them, lattice_setup.h).
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void snapshotEdgeCell(const SystemVariables<T4, Q, K>* sys, std::int64_t t, dim3 dims)
{
    const std::int64_t nx = dims.x, ny = dims.y;
    T* snapshot = scalars<T>(sys->distBuffer[2 * K]);
    DEVICE_ASSERT(snapshot != nullptr && "edge lines need the start-of-step snapshot (distBuffer[2K])");
    if (t < EDGE_LINES * nx) {
        const int s = static_cast<int>(t / nx);
        const int x = static_cast<int>(t % nx);
        const int row = rowLineSource(s, static_cast<int>(ny));
        if (row < 0 || row >= ny) return;  // a lattice too short for kind-4 rows
        const std::int64_t source = nx * row + x;
        for (int p = 0; p < 2 * Q; ++p) snapshot[rowSnapshotOffset(p, s, x, dims)] = scalars<T>(sys->dist[p])[source];
    } else if (t < EDGE_LINES * (nx + ny)) {
        const std::int64_t u = t - EDGE_LINES * nx;
        const int s = static_cast<int>(u / ny);
        const int y = static_cast<int>(u % ny);
        const int column = columnLineSource(s, static_cast<int>(nx));
        if (column < 0 || column >= nx) return;  // a lattice too narrow for open columns
        const std::int64_t source = nx * y + column;
        for (int p = 0; p < 2 * Q; ++p) {
            snapshot[columnSnapshotOffset<Q>(p, s, y, dims)] = scalars<T>(sys->dist[p])[source];
        }
    }
}

}  // namespace Pipeline2D
