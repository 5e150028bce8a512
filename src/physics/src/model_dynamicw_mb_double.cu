// The double instances of the temperature-dependent D2Q49 step kernel.

#include "physics/kernels/model_dynamicw_mb_kernel.h"

namespace Pipeline2D {
template __global__ void main_kernel_dynw_mb<double, double, double4, 49, 8, false>(dim3, SystemVariables<double4, 49, 8>*,
                                                                          SolverParams*);
template __global__ void main_kernel_dynw_mb<double, double, double4, 49, 8, true>(dim3, SystemVariables<double4, 49, 8>*,
                                                                         SolverParams*);
}  // namespace Pipeline2D
