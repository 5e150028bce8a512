// The double instances of the population-array kernels.

#include "physics/kernels/population_array_kernels.h"

namespace Pipeline2D {
template __global__ void main_kernel_dual<double, double, double4, 49, false>(dim3, Variables<double4, double4>*,
                                                                             SolverParams*);
template __global__ void main_kernel_dual<double, double, double4, 49, true>(dim3, Variables<double4, double4>*,
                                                                            SolverParams*);
template __global__ void main_kernel<double, double, double4, 49, false>(dim3, Variables<double4, double4>*);
template __global__ void init_kernel<double, double, double4, 21, false>(dim3, Variables<double4, double4>*);
template __global__ void init_kernel<double, double, double4, 49, false>(dim3, Variables<double4, double4>*);
template __global__ void init_kernel_dual<double, double, double4, 49, false>(dim3, Variables<double4, double4>*,
                                                                             SolverParams*);
}  // namespace Pipeline2D
