// The double instances of the staged streaming kernels.

#include "physics/kernels/staging_kernels.h"

namespace Pipeline2D {
template __global__ void stream_sync<double, double, double4, 49, 8, false>(dim3, SystemVariables<double4, 49, 8>*, int);
template __global__ void snapshot_edges<double, double, double4, 49, 8, false>(dim3, SystemVariables<double4, 49, 8>*);
}  // namespace Pipeline2D
