// The double instances of the staged initialisations.

#include "physics/kernels/initialization_kernels.h"

namespace Pipeline2D {
template __global__ void init_kernel_dual<double, double, double4, 49, 8, false>(dim3, SystemVariables<double4, 49, 8>*,
                                                                             SolverParams*);
template __global__ void init_kernel_dynw_mb<double, double, double4, 49, 8, false>(dim3, SystemVariables<double4, 49, 8>*,
                                                                          SolverParams*);
}  // namespace Pipeline2D
