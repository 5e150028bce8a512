/*
 * Instantiates the field readers and writers for double-precision planes.
 */
#include "field_writers_impl.h"

SOLVER_INSTANTIATE_FIELD_WRITERS(double)
