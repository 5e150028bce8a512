/*
 * Explicitly instantiates the one-dimensional double-precision Solver.
 */
#include "Solver_impl.h"

template class Solver<double, double, double4, 1, 7>;
