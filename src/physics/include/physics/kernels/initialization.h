#pragma once
// Staged initialisation of the two-dimensional lattice:
//   init_kernel_dual(dims, sys, params)
// fills every cell with the maximum-entropy equilibrium of its starting state
// (InitialConditions::constant_flow, then the nozzle start) in the staged layout:
// velocities 0 and 9..48 in place, 1..8 pushed to the staging planes (periodic).
// The host completes it as after a step: staging swap, the five stream_sync
// batches with their swaps, then the exchange of fields and fieldBuffer.
// Both field buffers receive the zero starting multipliers, the state in
// planes 2..5 and 0 in plane 6, so no field word is left as allocated.
//
// init_kernel_dynw_mb(dims, sys, params) does the same for the
// temperature-dependent path: each cell starts at the equilibrium with the
// weights of its own temperature, the step kernel main_kernel_dynw_mb's
// equilibrium, and both field buffers receive its multipliers.
//
// Instances: <float, float, float4, 49, 8, false> and <double, double, double4, 49, 8, false>.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class TC, class T4, int Q, int K, bool debug>
__global__ void init_kernel_dual(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params);

template <class T, class TC, class T4, int Q, int K, bool debug>
__global__ void init_kernel_dynw_mb(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params);

extern template __global__ void init_kernel_dual<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*,
                                                                                    SolverParams*);
extern template __global__ void init_kernel_dual<double, double, double4, 49, 8, false>(
    dim3, SystemVariables<double4, 49, 8>*, SolverParams*);
extern template __global__ void init_kernel_dynw_mb<float, float, float4, 49, 8, false>(
    dim3, SystemVariables<float4, 49, 8>*, SolverParams*);
extern template __global__ void init_kernel_dynw_mb<double, double, double4, 49, 8, false>(
    dim3, SystemVariables<double4, 49, 8>*, SolverParams*);

}  // namespace Pipeline2D
