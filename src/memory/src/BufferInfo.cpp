/*
 * Describes where a pointer's memory lives, using the CUDA runtime's pointer attributes and a
 * readable name for the memory kind.
 */
#include "memory/BufferInfo.h"

#include <stdexcept>

// The cases follow the CUDA cudaMemoryType numbering.
std::string memoryKindName(int type)
{
    switch (type) {
    case 0: return "Unregistered";
    case 1: return "Host";
    case 2: return "Device";
    case 3: return "Managed";
    default: return "Unknown";
    }
}

BufferInfo getPointerInfo(const void* data)
{
    BufferInfo info;
    const cudaError_t status = cudaPointerGetAttributes(&info.attributes, data);
    if (status != cudaSuccess) {
        // This clears the runtime's last error, so a later error query does not report this
        // lookup's failure.
        cudaGetLastError();
        throw std::runtime_error(cudaGetErrorString(status));
    }
    info.name = memoryKindName(static_cast<int>(info.attributes.type));
    return info;
}
