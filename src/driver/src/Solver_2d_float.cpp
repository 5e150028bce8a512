/*
 * Explicitly instantiates the two-dimensional single-precision Solver.
 */
#include "Solver_impl.h"

template class Solver<float, float, float4, 2, 8>;
