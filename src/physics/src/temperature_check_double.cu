// The double instance of the temperature check.

#include "physics/kernels/temperature_check_kernel.h"

namespace Pipeline2D {
template __global__ void check_temperature_range<double, double4, 49, 8>(dim3, SystemVariables<double4, 49, 8>*, SolverParams*,
                                                                 bool, unsigned*);
}  // namespace Pipeline2D
