// The float instances of the collision probe.

#include "physics/kernels/collision_probe_kernel.h"

namespace Pipeline2D {
template __global__ void collision_probe_kernel<float, float4, false>(dim3, Variables<float4, float4>*, SolverParams);
template __global__ void collision_probe_kernel<float, float4, true>(dim3, Variables<float4, float4>*, SolverParams);
}  // namespace Pipeline2D
