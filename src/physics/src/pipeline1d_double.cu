// The double-precision D1Q7 kernels.

#include "physics/kernels/pipeline1d_kernels.h"

namespace Pipeline1D {
template __global__ void init_kernel_dual<double, double, double4, 7, false>(dim3, Variables<double4, double4>*,
                                                                            SolverParams);
template __global__ void main_kernel_dual<double, double, double4, 7, false>(dim3, Variables<double4, double4>*,
                                                                            SolverParams);
template __global__ void main_kernel_dual<double, double, double4, 7, true>(dim3, Variables<double4, double4>*,
                                                                           SolverParams);
template __global__ void init_kernel<double, double, double4, 7, false>(dim3, Variables<double4, double4>*);
template __global__ void main_kernel<double, double, double4, 7, false>(dim3, Variables<double4, double4>*);
template __global__ void main_kernel<double, double, double4, 7, true>(dim3, Variables<double4, double4>*);
}  // namespace Pipeline1D
