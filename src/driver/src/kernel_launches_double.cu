#include "kernel_launches_impl.h"

template struct StagedLaunches<double, double4>;
