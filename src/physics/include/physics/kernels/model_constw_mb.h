#pragma once
// The constant-weight D2Q49 step on the staged lattice record:
//   main_kernel_dual<T, T, T4, 49, 8, B>(dims, sys, params)
// advances every cell by one step with the lattice weights of the reference
// temperature: edge and nozzle cells (wall_boundaries), the wedge obstacle
// (analytic or from the boundary mask, when boundary_enable is set), and for
// every other cell the moments, the maximum-entropy equilibrium warm-started
// from the multipliers in `fields`, the entropic relaxation, the collision and
// the staging of velocities 1..8 (0 and 9..48 in place). It writes the new
// multipliers and density, ux, uy, T to `fieldBuffer`. The host completes the
// step with the staging swap, the five stream_sync batches and the field
// exchange.
//
// B = false is the production instance. B = true (chosen by DEBUG_SYMBOLS) asserts
// on infinite and NaN populations and multipliers, prints a line when the
// equilibrium reaches its iteration cap, relaxes by bisection only and writes
// the equilibrium's iteration count (the cap when it did not converge) to
// fieldBuffer plane 6.
//
// Launch: one thread per cell, grid and block from getLaunchConfig over the
// lattice, no dynamic shared memory; a block of any size works.
//
// Instances: <float, float, float4, 49, 8, B> and <double, double, double4, 49, 8, B>, B = false, true.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class TC, class T4, int Q, int K, bool B>
__global__ void main_kernel_dual(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params);

extern template __global__ void main_kernel_dual<float, float, float4, 49, 8, false>(dim3, SystemVariables<float4, 49, 8>*,
                                                                                    SolverParams*);
extern template __global__ void main_kernel_dual<float, float, float4, 49, 8, true>(dim3, SystemVariables<float4, 49, 8>*,
                                                                                   SolverParams*);
extern template __global__ void main_kernel_dual<double, double, double4, 49, 8, false>(
    dim3, SystemVariables<double4, 49, 8>*, SolverParams*);
extern template __global__ void main_kernel_dual<double, double, double4, 49, 8, true>(
    dim3, SystemVariables<double4, 49, 8>*, SolverParams*);

}  // namespace Pipeline2D
