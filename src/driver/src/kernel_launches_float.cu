#include "kernel_launches_impl.h"

template struct StagedLaunches<float, float4>;
template struct ArrayLaunches2D<float, float4>;
