#pragma once
// The one place where the array of a Buffer is obtained: in pinned host memory,
// ordinary heap memory or GPU global memory, as the record's `type` says.
// Memory is not cleared; its content is undefined until written.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "config/solver_typedefs.h"

// Allocates `bytes` in memory of `type` (a zero size gives a null pointer).
// Throws std::runtime_error "cudaErrorMemoryAllocation" when the memory cannot
// be had, "CudaMallocAsync not implemented" for DeviceAsync and "Unknown memory
// type <n>" for a value outside the enumeration.
void* allocateBytes(memoryType type, std::uint64_t bytes);

// Releases memory from allocateBytes with the release that fits `type`.
void releaseBytes(memoryType type, void* data) noexcept;

// Sets `bytes` bytes of memory from allocateBytes to zero, on the GPU for
// DevicePure. Throws std::runtime_error with the runtime's error string.
void clearBytes(memoryType type, void* data, std::uint64_t bytes);

// Allocates `count` elements of T where `buffer.type` says and records the
// pointer and the length in bytes. DeviceAsync and unknown types leave the record
// unchanged; on an allocation failure `size` already holds the requested bytes
// and `data` is left as it was.
template <typename T>
void allocateBuffer(unsigned long long count, Buffer<T>& buffer)
{
    if (buffer.type == DeviceAsync) throw std::runtime_error("CudaMallocAsync not implemented");
    if (buffer.type != HostPinned && buffer.type != HostGeneric && buffer.type != DevicePure)
        throw std::runtime_error("Unknown memory type " + std::to_string(static_cast<int>(buffer.type)));
    if (count > std::numeric_limits<std::uint64_t>::max() / sizeof(T))
        throw std::runtime_error("cudaErrorMemoryAllocation");
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(T);
    buffer.size = bytes;
    buffer.data = static_cast<T*>(allocateBytes(buffer.type, bytes));
}

template <typename T>
void clearBuffer(Buffer<T>& buffer)
{
    clearBytes(buffer.type, buffer.data, buffer.size);
}

// Releases the array of `buffer` (if any) and empties the record.
template <typename T>
void releaseBuffer(Buffer<T>& buffer) noexcept
{
    if (buffer.data) releaseBytes(buffer.type, buffer.data);
    buffer.data = nullptr;
    buffer.size = 0;
}
