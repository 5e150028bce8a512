/*
 * Allocates, frees and zeroes raw byte blocks by memory type: pinned host memory through CUDA,
 * generic host memory through malloc, and device memory through cudaMalloc. Allocation failures
 * throw runtime_error, and releaseBytes never throws and ignores null. DeviceAsync is not
 * supported for allocation.
 */
#include "memory/allocateBuffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/device.h"

void* allocateBytes(memoryType type, std::uint64_t bytes)
{
    // A zero-byte request returns null, which releaseBytes and clearBytes then skip.
    if (bytes == 0) {
        if (type == DeviceAsync) throw std::runtime_error("CudaMallocAsync not implemented");
        return nullptr;
    }
    void* data = nullptr;
    switch (type) {
    case HostPinned:
        if (cudaMallocHost(&data, bytes) != cudaSuccess) {
            cudaGetLastError();  // the failure is reported by the exception below
            throw std::runtime_error("cudaErrorMemoryAllocation");
        }
        return data;
    case HostGeneric:
        data = std::malloc(bytes);
        if (!data) throw std::runtime_error("cudaErrorMemoryAllocation");
        return data;
    case DevicePure:
        if (cudaMalloc(&data, bytes) != cudaSuccess) {
            cudaGetLastError();
            throw std::runtime_error("cudaErrorMemoryAllocation");
        }
        return data;
    case DeviceAsync:
        throw std::runtime_error("CudaMallocAsync not implemented");
    }
    // Reached only for values outside the enumerators handled above.
    throw std::runtime_error("Unknown memory type " + std::to_string(static_cast<int>(type)));
}

void releaseBytes(memoryType type, void* data) noexcept
{
    if (!data) return;
    switch (type) {
    case HostPinned: cudaFreeHost(data); break;
    case HostGeneric: std::free(data); break;
    case DevicePure: cudaFree(data); break;
    case DeviceAsync: break;
    }
}

void clearBytes(memoryType type, void* data, std::uint64_t bytes)
{
    if (!data || bytes == 0) return;
    // Every type other than DevicePure is treated as host-addressable and zeroed with memset.
    if (type != DevicePure) {
        std::memset(data, 0, bytes);
        return;
    }
    // The status is kept so the exception carries the CUDA error text after the error is cleared.
    const cudaError_t status = cudaMemset(data, 0, bytes);
    if (status != cudaSuccess) {
        cudaGetLastError();
        throw std::runtime_error(cudaGetErrorString(status));
    }
}
