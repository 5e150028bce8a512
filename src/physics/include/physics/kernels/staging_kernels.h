/*
 * Definitions of the staged streaming kernels. Each stream_sync launch pushes one batch of up to K
 * velocities. Each thread reads f and g of velocities start..start+K-1 at its cell and writes them
 * to staging plane k at the periodic neighbour. snapshot_edges runs on a 1-D grid and hands each
 * flat thread index to snapshotEdgeCell.
 */
#pragma once
// Definitions of the staged streaming kernels; included only by their
// instantiation files.

#include <cstdint>

#include "physics/kernels/staging.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "physics/model/streaming/neighbour_rules.h"
#include "physics/model/streaming/record_planes.h"
#include "physics/model/streaming/velocity_components.h"

namespace Pipeline2D {

// Pushes velocities start..start+K-1 of cell (x, y) into the staging planes.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void streamBatch(const SystemVariables<T4, Q, K>* sys, int start, int x, int y, dim3 dims)
{
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    // The loop stops at Q even inside a batch. With start 41 and K 8 it covers velocities 41..48;
    // any later start would be cut off at 48.
    for (int k = 0; k < K && start + k < Q; ++k) {
        const int i = start + k;
        const T f = fPlane<T>(sys, i)[idx];
        const T g = gPlane<T>(sys, i)[idx];
        // Each velocity is pushed to its neighbour rather than pulled. Reads come from the
        // population planes and writes go only to the separate staging planes, so no thread reads
        // a value another thread writes in the same launch.
        const std::int64_t target = periodicNeighbour(x, y, velocityX<T>(i), velocityY<T>(i), dims);
        fStaging<T>(sys, k)[target] = f;
        gStaging<T>(sys, k)[target] = g;
    }
}

template <class T, class TC, class T4, int Q, int K, bool debug>
__global__ void stream_sync(dim3 dims, SystemVariables<T4, Q, K>* sys, int start)
{
    const unsigned x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= dims.x || y >= dims.y) return;
    streamBatch<T>(sys, start, static_cast<int>(x), static_cast<int>(y), dims);
}

template <class T, class TC, class T4, int Q, int K, bool debug>
__global__ void snapshot_edges(dim3 dims, SystemVariables<T4, Q, K>* sys)
{
    // The block count rounds up, so t can exceed EDGE_LINES*(dims.x + dims.y) in the last block.
    // This kernel applies no bound of its own.
    const std::int64_t t = static_cast<std::int64_t>(blockIdx.x) * blockDim.x + threadIdx.x;
    snapshotEdgeCell<T>(sys, t, dims);
}

}  // namespace Pipeline2D
