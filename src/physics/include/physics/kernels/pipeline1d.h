#pragma once
// The D1Q7 kernels on the population-array record (14 population planes, four
// field planes). One thread per cell, dims = (nx, 1, 1); threads beyond the
// lattice return at once. The instances that exist:
//   init_kernel_dual<double, double, double4, 7, false>
//   main_kernel_dual<double, double, double4, 7, false> and <..., true>
//       two populations (f and g), the acoustic pulse of the run parameters
//   init_kernel<double, double, double4, 7, false>
//   main_kernel<double, double, double4, 7, false> and <..., true>
//       f alone (planes 0-6): an isothermal pulse placed by the lattice size,
//       open edge columns, relaxation with the run constant beta_relaxation;
//       no run launches them
// (the two instances of each step kernel behave identically). The host swaps
// dist and distBuffer after every step.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline1D {

template <class T, class TC, class T4, int Q, bool debug>
__global__ void init_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams params);

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams params);

template <class T, class TC, class T4, int Q, bool debug>
__global__ void init_kernel(dim3 dims, Variables<T4, T4>* vars);

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel(dim3 dims, Variables<T4, T4>* vars);

extern template __global__ void init_kernel_dual<double, double, double4, 7, false>(dim3, Variables<double4, double4>*,
                                                                                   SolverParams);
extern template __global__ void main_kernel_dual<double, double, double4, 7, false>(dim3, Variables<double4, double4>*,
                                                                                   SolverParams);
extern template __global__ void main_kernel_dual<double, double, double4, 7, true>(dim3, Variables<double4, double4>*,
                                                                                  SolverParams);
extern template __global__ void init_kernel<double, double, double4, 7, false>(dim3, Variables<double4, double4>*);
extern template __global__ void main_kernel<double, double, double4, 7, false>(dim3, Variables<double4, double4>*);
extern template __global__ void main_kernel<double, double, double4, 7, true>(dim3, Variables<double4, double4>*);

}  // namespace Pipeline1D
