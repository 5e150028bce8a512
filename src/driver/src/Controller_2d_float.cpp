/*
 * Explicitly instantiates the two-dimensional Controller in single precision, k = 8.
 */
#include "Controller_steps_impl.h"
#include "Controller_transfers_impl.h"

template class Controller<float, float, float4, 2, 8>;
