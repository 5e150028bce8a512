/*
 * Compiles the single-precision CompressedMemoryManager for Q = 49 with K of 2, 4, 6, 8, 16 and
 * 24; only these combinations link.
 */
#include "CompressedMemoryManager_impl.h"

template class CompressedMemoryManager<float, float4, 49, 2>;
template class CompressedMemoryManager<float, float4, 49, 4>;
template class CompressedMemoryManager<float, float4, 49, 6>;
template class CompressedMemoryManager<float, float4, 49, 8>;
template class CompressedMemoryManager<float, float4, 49, 16>;
template class CompressedMemoryManager<float, float4, 49, 24>;
