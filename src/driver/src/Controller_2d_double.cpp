/*
 * Explicitly instantiates the two-dimensional Controller in double precision, k = 8.
 */
#include "Controller_steps_impl.h"
#include "Controller_transfers_impl.h"

template class Controller<double, double, double4, 2, 8>;
