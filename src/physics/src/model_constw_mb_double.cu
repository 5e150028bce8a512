// The double instances of the constant-weight D2Q49 step kernel.

#include "physics/kernels/model_constw_mb_kernel.h"

namespace Pipeline2D {
template __global__ void main_kernel_dual<double, double, double4, 49, 8, false>(dim3, SystemVariables<double4, 49, 8>*, SolverParams*);
template __global__ void main_kernel_dual<double, double, double4, 49, 8, true>(dim3, SystemVariables<double4, 49, 8>*, SolverParams*);
}  // namespace Pipeline2D
