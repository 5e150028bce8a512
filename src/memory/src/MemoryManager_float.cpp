/*
 * Explicitly instantiates every MemoryManager member for float values with float4 vectors.
 */
#include "MemoryManager_impl.h"

template class MemoryManager<float, float4>;
