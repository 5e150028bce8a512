#include "kernel_launches_impl.h"

template struct StagedLaunches<double, double4>;
template struct ArrayLaunches2D<double, double4>;
