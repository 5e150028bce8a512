// The float instances of the population-array kernels.

#include "physics/kernels/population_array_kernels.h"

namespace Pipeline2D {
template __global__ void main_kernel_dual<float, float, float4, 49, false>(dim3, Variables<float4, float4>*,
                                                                          SolverParams*);
template __global__ void main_kernel<float, float, float4, 49, false>(dim3, Variables<float4, float4>*);
template __global__ void init_kernel<float, float, float4, 21, false>(dim3, Variables<float4, float4>*);
template __global__ void init_kernel<float, float, float4, 49, false>(dim3, Variables<float4, float4>*);
template __global__ void init_kernel_dual<float, float, float4, 49, false>(dim3, Variables<float4, float4>*,
                                                                          SolverParams*);
}  // namespace Pipeline2D
