// The float instances of the constant-weight D2Q49 step kernel.

#include "physics/kernels/model_constw_mb_kernel.h"

namespace Pipeline2D {
template __global__ void main_kernel_dual<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*, SolverParams*);
template __global__ void main_kernel_dual<float, float, float4, 49, 8, true>(dim3, SystemVariables<float4, 49, 8>*, SolverParams*);
}  // namespace Pipeline2D
