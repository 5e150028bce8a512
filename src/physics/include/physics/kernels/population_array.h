#pragma once
// The D2Q49 kernels on the population-array record Variables<T4, T4> (a full
// second population buffer; the host swaps dist and distBuffer after a step).
// No run launches them: the two-dimensional runs use the staged record.
//
//   main_kernel_dual<T, T, T4, 49, B>(dims, vars, params)   two-population step:
//       open edge columns copied from four columns in (right) and three in
//       (left), the analytic wedge with a 6-cell band, entropic collision;
//       B = true: debug equilibrium checks and bisection-only relaxation.
//       Every cell that solves an equilibrium leaves its multipliers in
//       fieldBuffer planes 0/1 (after the pressure and Mach number of
//       stage_fields), so the next step's warm start reads multipliers.
//   main_kernel<T, T, T4, 49, false>(dims, vars)            single population:
//       moments with the debug checks, the fixed wedge; other cells solve their
//       equilibrium and write nothing.
//   init_kernel<T, T, T4, N, false>(dims, vars)             single population on
//       the first N velocities (21 or 49): the equilibrium of the state at rest
//       with sum f |c|^2 = 2 (the left-edge state of main_kernel) in dist and,
//       streamed, in distBuffer.
//   init_kernel_dual<T, T, T4, 49, false>(dims, vars, params)  the equilibrium
//       of InitialConditions::constant_flow in both population buffers; the
//       state and the zero... multipliers in both field buffers, solid wedge
//       cells marked NaN.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams* params);

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel(dim3 dims, Variables<T4, T4>* vars);

template <class T, class TC, class T4, int N, bool debug>
__global__ void init_kernel(dim3 dims, Variables<T4, T4>* vars);

template <class T, class TC, class T4, int Q, bool debug>
__global__ void init_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams* params);

extern template __global__ void main_kernel_dual<float, float, float4, 49, false>(dim3, Variables<float4, float4>*,
                                                                                SolverParams*);
extern template __global__ void main_kernel_dual<double, double, double4, 49, false>(dim3,
                                                                                    Variables<double4, double4>*,
                                                                                    SolverParams*);
extern template __global__ void main_kernel_dual<double, double, double4, 49, true>(dim3, Variables<double4, double4>*,
                                                                                   SolverParams*);
extern template __global__ void main_kernel<float, float, float4, 49, false>(dim3, Variables<float4, float4>*);
extern template __global__ void main_kernel<double, double, double4, 49, false>(dim3, Variables<double4, double4>*);
extern template __global__ void init_kernel<float, float, float4, 21, false>(dim3, Variables<float4, float4>*);
extern template __global__ void init_kernel<float, float, float4, 49, false>(dim3, Variables<float4, float4>*);
extern template __global__ void init_kernel<double, double, double4, 21, false>(dim3, Variables<double4, double4>*);
extern template __global__ void init_kernel<double, double, double4, 49, false>(dim3, Variables<double4, double4>*);
extern template __global__ void init_kernel_dual<float, float, float4, 49, false>(dim3, Variables<float4, float4>*,
                                                                                SolverParams*);
extern template __global__ void init_kernel_dual<double, double, double4, 49, false>(dim3,
                                                                                    Variables<double4, double4>*,
                                                                                    SolverParams*);

}  // namespace Pipeline2D
