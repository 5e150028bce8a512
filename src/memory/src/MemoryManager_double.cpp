/*
 * Explicitly instantiates every MemoryManager member for double values with double4 vectors.
 */
#include "MemoryManager_impl.h"

template class MemoryManager<double, double4>;
