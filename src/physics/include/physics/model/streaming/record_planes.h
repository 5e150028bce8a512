#pragma once
// Scalar views of the planes of the lattice records. The Buffer element type
// (float4 / double4) only names the precision; the kernels address scalars.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class T4>
__host__ __device__ __forceinline__ T* scalars(const Buffer<T4>& buffer)
{
    static_assert(sizeof(T4) == 4 * sizeof(T), "T4 is the four-vector of T");
    return reinterpret_cast<T*>(buffer.data);
}

// The staged record's f plane of velocity i, g plane of velocity i, and the
// staging planes k of f and g (k = 0..K-1).
template <class T, class T4, int Q, int K>
__host__ __device__ __forceinline__ T* fPlane(const SystemVariables<T4, Q, K>* sys, int i)
{
    return scalars<T>(sys->dist[i]);
}
template <class T, class T4, int Q, int K>
__host__ __device__ __forceinline__ T* gPlane(const SystemVariables<T4, Q, K>* sys, int i)
{
    return scalars<T>(sys->dist[Q + i]);
}
template <class T, class T4, int Q, int K>
__host__ __device__ __forceinline__ T* fStaging(const SystemVariables<T4, Q, K>* sys, int k)
{
    return scalars<T>(sys->distBuffer[k]);
}
template <class T, class T4, int Q, int K>
__host__ __device__ __forceinline__ T* gStaging(const SystemVariables<T4, Q, K>* sys, int k)
{
    return scalars<T>(sys->distBuffer[K + k]);
}

}  // namespace Pipeline2D
