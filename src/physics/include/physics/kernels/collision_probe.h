#pragma once
// A collision without streaming on a population-array D2Q49 lattice (f_i in
// plane i, g_i in plane 49 + i of dist): per cell the moments, the fused
// constant-weight equilibrium warm-started from the multipliers in `fields`, and
// the entropic relaxation factor. It writes to fieldBuffer the multipliers
// (planes 0-1), density, ux, uy, T (planes 2-5), the equilibrium iteration
// (plane 6) and the relaxation factor alpha (plane 7). It measures the cost of
// the equilibrium and the relaxation in the benchmarks and runs both device
// functions under a launch in the tests. Instances: float/float4 and
// double/double4, each with the Newton and the bisection-only relaxation.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int PROBE_FIELD_PLANES = 8;

template <class T, class T4, bool bisectOnly>
__global__ void collision_probe_kernel(dim3 dims, Variables<T4, T4>* vars, SolverParams params);

extern template __global__ void collision_probe_kernel<float, float4, false>(dim3, Variables<float4, float4>*,
                                                                            SolverParams);
extern template __global__ void collision_probe_kernel<float, float4, true>(dim3, Variables<float4, float4>*,
                                                                           SolverParams);
extern template __global__ void collision_probe_kernel<double, double4, false>(dim3, Variables<double4, double4>*,
                                                                              SolverParams);
extern template __global__ void collision_probe_kernel<double, double4, true>(dim3, Variables<double4, double4>*,
                                                                             SolverParams);

}  // namespace Pipeline2D
