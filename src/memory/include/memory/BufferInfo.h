#pragma once
// What the CUDA runtime says about the memory behind a Buffer.

#include <string>

#include "config/solver_typedefs.h"
#include "platform/device.h"

struct BufferInfo {
    cudaPointerAttributes attributes{};
    std::string name;  // "Unregistered", "Host", "Device", "Managed" or "Unknown"
};

// The word for a memory kind of cudaPointerAttributes::type.
std::string memoryKindName(int type);

// Asks the runtime about `data`; throws std::runtime_error with the runtime's
// error string when it rejects the pointer.
BufferInfo getPointerInfo(const void* data);

template <typename T>
BufferInfo getBufferInfo(Buffer<T>& buffer)
{
    return getPointerInfo(buffer.data);
}
