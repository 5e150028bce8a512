// The double instances of the collision probe.

#include "physics/kernels/collision_probe_kernel.h"

namespace Pipeline2D {
template __global__ void collision_probe_kernel<double, double4, false>(dim3, Variables<double4, double4>*, SolverParams);
template __global__ void collision_probe_kernel<double, double4, true>(dim3, Variables<double4, double4>*, SolverParams);
}  // namespace Pipeline2D
