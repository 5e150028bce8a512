#pragma once
// The temperature-dependent D2Q49 step on the staged lattice record:
//   main_kernel_dynw_mb<T, T, T4, 49, 8, B>(dims, sys, params)
// Each cell takes its lattice weights W|cx| W|cy| from its own temperature held
// within a band (_getWeights at cellWeightTemperature), kept per thread in
// shared rows of 128 entries, and uses them in its equilibrium, entropy and
// collision. The three outermost columns on each
// side are open: columns 0..2 send the start-of-step populations of columns
// 3..5 unchanged, columns nx-3..nx-1 those of nx-7..nx-5, read from the edge
// snapshot that snapshot_edges (kernels/staging.h) takes before the step, and
// write the moments of what they send to fieldBuffer planes 2..5. The
// analytic wedge of noseX, noseY, width, height is evaluated for every cell.
// Relaxation parameters come from SolverParams (beta, trigger, trigger2,
// trigger3). The double instances also write the relaxation factor of a bulk
// cell to fieldBuffer plane 1.
//
// B = false: Newton relaxation with bisection fallback; B = true (chosen by
// CommandBuffer::mode): bisection only. No instance asserts or prints.
//
// Launch: one thread per cell, grid and block from getLaunchConfig over the
// lattice, no dynamic shared memory; at most DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS
// threads a block (checkStepKernelBlock, kernels/step_block.h); a larger block
// ends the launch with a device assertion instead of overrunning the rows.
//
// Instances: <float, float, float4, 49, 8, B> and <double, double, double4, 49, 8, B>, B = false, true.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class TC, class T4, int Q, int K, bool B>
__global__ void main_kernel_dynw_mb(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params);

extern template __global__ void main_kernel_dynw_mb<float, float, float4, 49, 8, false>(
    dim3, SystemVariables<float4, 49, 8>*, SolverParams*);
extern template __global__ void main_kernel_dynw_mb<float, float, float4, 49, 8, true>(
    dim3, SystemVariables<float4, 49, 8>*, SolverParams*);
extern template __global__ void main_kernel_dynw_mb<double, double, double4, 49, 8, false>(
    dim3, SystemVariables<double4, 49, 8>*, SolverParams*);
extern template __global__ void main_kernel_dynw_mb<double, double, double4, 49, 8, true>(
    dim3, SystemVariables<double4, 49, 8>*, SolverParams*);

}  // namespace Pipeline2D
