/*
 * Explicitly instantiates the one-dimensional Controller in double precision, k = 7.
 */
#include "Controller_impl.h"

template class Controller<double, double, double4, 1, 7>;
