/*
 * Compiles the double-precision CompressedMemoryManager for Q = 49 with K of 4, 6, 8 and 16; only
 * these combinations link.
 */
#include "CompressedMemoryManager_impl.h"

template class CompressedMemoryManager<double, double4, 49, 4>;
template class CompressedMemoryManager<double, double4, 49, 6>;
template class CompressedMemoryManager<double, double4, 49, 8>;
template class CompressedMemoryManager<double, double4, 49, 16>;
