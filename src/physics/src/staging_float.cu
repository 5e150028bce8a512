// The float instances of the staged streaming kernels.

#include "physics/kernels/staging_kernels.h"

namespace Pipeline2D {
template __global__ void stream_sync<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*, int);
template __global__ void snapshot_edges<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*);
}  // namespace Pipeline2D
