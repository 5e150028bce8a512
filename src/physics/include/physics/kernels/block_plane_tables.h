#pragma once
// The per-block pointer tables of the staged step kernels: the data pointers of
// the 49 f planes and 49 g planes of the lattice record (and, where a kernel
// stages through them, of the 8 f and 8 g staging planes), copied once per block
// into shared memory before a block barrier. The threads fill the entries with
// a block-stride loop, so a block of any size (also fewer than 49 threads, as
// getLaunchConfig makes for small lattices) fills every entry.

#include "config/solver_typedefs.h"
#include "physics/model/streaming/record_planes.h"
#include "physics/model/streaming/staged_writers.h"
#include "platform/device.h"

namespace Pipeline2D {

// Index of the calling thread within its block, and the block's thread count.
__device__ __forceinline__ unsigned blockThreadIndex()
{
    return (threadIdx.z * blockDim.y + threadIdx.y) * blockDim.x + threadIdx.x;
}
__device__ __forceinline__ unsigned blockThreadCount() { return blockDim.x * blockDim.y * blockDim.z; }

template <class T, class T4, int Q, int K>
__device__ __forceinline__ void fillPopulationTables(const SystemVariables<T4, Q, K>* sys, T** f_dram, T** g_dram,
                                                     unsigned t, unsigned threads)
{
    for (unsigned i = t; i < static_cast<unsigned>(Q); i += threads) {
        f_dram[i] = fPlane<T>(sys, static_cast<int>(i));
        g_dram[i] = gPlane<T>(sys, static_cast<int>(i));
    }
}

template <class T, class T4, int Q, int K>
__device__ __forceinline__ void fillStagingTables(const SystemVariables<T4, Q, K>* sys, T** f_dram_buffer,
                                                  T** g_dram_buffer, unsigned t, unsigned threads)
{
    for (unsigned k = t; k < static_cast<unsigned>(LAST_STAGED_VELOCITY); k += threads) {
        f_dram_buffer[k] = fStaging<T>(sys, static_cast<int>(k));
        g_dram_buffer[k] = gStaging<T>(sys, static_cast<int>(k));
    }
}

// The quiet NaN that marks solid obstacle cells.
template <class T>
__device__ __forceinline__ T solidMarker();
template <>
__device__ __forceinline__ float solidMarker<float>()
{
    return __int_as_float(0x7FC00000);
}
template <>
__device__ __forceinline__ double solidMarker<double>()
{
    return __longlong_as_double(0x7FF8000000000000LL);
}

}  // namespace Pipeline2D
