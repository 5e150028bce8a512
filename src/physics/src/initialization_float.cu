// The float instances of the staged initialisations.

#include "physics/kernels/initialization_kernels.h"

namespace Pipeline2D {
template __global__ void init_kernel_dual<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*,
                                                                             SolverParams*);
template __global__ void init_kernel_dynw_mb<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*,
                                                                          SolverParams*);
}  // namespace Pipeline2D
