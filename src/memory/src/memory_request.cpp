/*
 * Totals the bytes requested per memory kind and refuses, before anything is allocated, a request
 * larger than free device or host memory. Error messages give sizes in bytes and in decimal
 * gigabytes.
 */
#include "memory/memory_request.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "config/name_maps.h"
#include "memory/host_memory.h"
#include "platform/device.h"

namespace {

// Decimal gigabytes, unlike the binary units in the MemoryManager log.
constexpr double kGB = 1e9;

std::string typeWord(memoryType type)
{
    const auto it = enum_reverse_map.find(type);
    // Types missing from the name map are shown by number.
    return it != enum_reverse_map.end() ? it->second : fmt::format("memory type {}", static_cast<int>(type));
}

}  // namespace

void MemoryRequest::add(memoryType type, std::uint64_t bytes)
{
    // Only DevicePure and HostPinned are tallied, and zero-byte arrays are left out of both the
    // total and the array count.
    Total* total = type == DevicePure ? &device_ : type == HostPinned ? &pinned_ : nullptr;
    if (!total || bytes == 0) return;
    total->bytes += bytes;
    total->largest = std::max(total->largest, bytes);
    ++total->arrays;
}

void MemoryRequest::requireAvailable(const std::string& what) const
{
    const auto refuse = [&](const Total& total, const char* memory, std::uint64_t available, const char* holder) {
        // Passes when the total fits exactly.
        if (total.bytes <= available) return;
        throw std::runtime_error(fmt::format(
            "cudaErrorMemoryAllocation: {} needs {} bytes ({:.1f} GB) of {} in {} arrays, the largest {} bytes, but "
            "the {} has {} bytes ({:.1f} GB) free; nothing was allocated",
            what, total.bytes, total.bytes / kGB, memory, total.arrays, total.largest, holder, available,
            available / kGB));
    };
    if (device_.bytes > 0) {
        size_t free = 0, total = 0;
        if (cudaMemGetInfo(&free, &total) != cudaSuccess) {
            cudaGetLastError();  // no figure: the allocations report for themselves
        } else {
            refuse(device_, "device memory", free, "device");
        }
    }
    if (pinned_.bytes > 0) {
        const std::uint64_t available = availableHostMemory();
        // A reading of 0 means unknown, so the pinned check is skipped rather than refusing every
        // request.
        if (available > 0) refuse(pinned_, "pinned host memory", available, "host");
    }
}

std::string namedAllocationFailure(const std::string& reason, const std::string& name, std::uint64_t bytes,
                                   memoryType type)
{
    // Example: reason "out of memory", name DeviceDist and 2000000000 bytes give "out of memory:
    // DeviceDist of 2000000000 bytes (2.0 GB, ...) could not be allocated".
    return fmt::format("{}: {} of {} bytes ({:.1f} GB, {}) could not be allocated", reason, name, bytes,
                       bytes / kGB, typeWord(type));
}
