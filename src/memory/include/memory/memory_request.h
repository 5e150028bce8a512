#pragma once
// What a memory manager is about to allocate, gathered before the first
// allocation, so that a lattice that cannot fit is refused before any of its
// arrays exists (the CPU device layer fills fresh device memory, which takes
// minutes for a lattice of many gigabytes), and the allocation of each array
// under its name, so that a failure says which array and how large.

#include <cstdint>
#include <string>

#include "config/solver_typedefs.h"
#include "memory/allocateBuffer.h"

class MemoryRequest {
public:
    // Counts one array of `bytes` bytes in memory of `type`.
    void add(memoryType type, std::uint64_t bytes);

    template <typename T>
    void add(const Buffer<T>& buffer, unsigned long long count)
    {
        add(buffer.type, count * sizeof(T));
    }

    // Throws std::runtime_error "cudaErrorMemoryAllocation: <what> needs <n>
    // bytes of device memory ..., the device has <m> bytes free" when the
    // device arrays exceed the device's free memory (cudaMemGetInfo), and the
    // same for pinned host arrays against the host's available memory. Heap
    // arrays are left to their allocation: untouched pages cost nothing.
    void requireAvailable(const std::string& what) const;

private:
    struct Total {
        std::uint64_t bytes = 0, largest = 0, arrays = 0;
    };
    Total device_, pinned_;
};

// The failure of one named allocation: "cudaErrorMemoryAllocation: <name> of
// <bytes> bytes (<memory type>) could not be allocated"; `reason` is the
// allocator's message, which starts the text.
std::string namedAllocationFailure(const std::string& reason, const std::string& name, std::uint64_t bytes,
                                   memoryType type);

// allocateBuffer, whose failure names the array and its size.
template <typename T>
void allocateNamed(const std::string& name, unsigned long long count, Buffer<T>& buffer)
{
    try {
        allocateBuffer(count, buffer);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(namedAllocationFailure(e.what(), name, count * sizeof(T), buffer.type));
    }
}
