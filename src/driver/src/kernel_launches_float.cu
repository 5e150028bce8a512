#include "kernel_launches_impl.h"

template struct StagedLaunches<float, float4>;
