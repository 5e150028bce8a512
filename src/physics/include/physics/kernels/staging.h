#pragma once
// Kernels of the staged record's streaming, launched with platform::launch:
//
//   stream_sync(dims, sys, start)   pushes velocities start..start+7 of f and g of
//       every cell to their neighbours (periodic in x and y) into the staging
//       planes distBuffer[0..7] and [8..15]; one thread per cell of the lattice
//       grid. After each launch the memory manager swaps those planes with the
//       batch's population planes. The starts are 9, 17, 25, 33, 41, in order.
//
//   snapshot_edges(dims, sys)       copies the start-of-step populations of the
//       cells that edge lines copy from into distBuffer[2K]
//       (model/boundaries/edge_snapshot.h); launched before every step kernel,
//       with the shape of edgeSnapshotLaunch.
//
// Instances: <float, float, float4, 49, 8, false> and <double, double, double4, 49, 8, false>.

#include <cstdint>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class TC, class T4, int Q, int K, bool debug>
__global__ void stream_sync(dim3 dims, SystemVariables<T4, Q, K>* sys, int start);

template <class T, class TC, class T4, int Q, int K, bool debug>
__global__ void snapshot_edges(dim3 dims, SystemVariables<T4, Q, K>* sys);

// One thread per cell of the source rows and columns, 64 threads a block.
inline LaunchConfig edgeSnapshotLaunch(dim3 dims)
{
    const std::uint64_t cells = static_cast<std::uint64_t>(EDGE_LINES) * (dims.x + dims.y);
    LaunchConfig config;
    config.thread = dim3(64, 1, 1);
    config.block = dim3(static_cast<unsigned>((cells + 63) / 64), 1, 1);
    return config;
}

extern template __global__ void stream_sync<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*, int);
extern template __global__ void stream_sync<double, double, double4, 49, 8, false>(dim3, SystemVariables<double4, 49, 8>*,
                                                                                  int);
extern template __global__ void snapshot_edges<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*);
extern template __global__ void snapshot_edges<double, double, double4, 49, 8, false>(dim3,
                                                                                     SystemVariables<double4, 49, 8>*);

}  // namespace Pipeline2D
