/*
 * Explicitly instantiates the two-dimensional double-precision Solver.
 */
#include "Solver_impl.h"

template class Solver<double, double, double4, 2, 8>;
