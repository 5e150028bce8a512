/*
 * Sizes, checks, allocates, logs and frees the lattice arrays of one run. The constructor stores
 * the lattice size, computes the field and distribution sizes from the settings, optionally logs
 * available and requested memory, and then calls initialize. initialize runs allocate, which picks
 * the arrays of the memory mode and checks their total against free memory before allocating any
 * of them. In Device and Shared modes it also uploads a Variables record holding the device
 * buffers to device memory. Kernels can then reach those buffers through devicePTR. swapBuffers
 * keeps that record current, and release frees every buffer and the record.
 */
#pragma once
// Member definitions of MemoryManager; included by the per-precision
// instantiation files only.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <stdexcept>
#include <vector>

#include "config/SettingsConfig.h"
#include "config/logger.h"
#include "memory/BufferInfo.h"
#include "memory/MemoryManager.h"
#include "memory/allocateBuffer.h"
#include "memory/host_memory.h"
#include "memory/memory_request.h"
#include "memory/plane_sizes.h"
#include "platform/device.h"

namespace memory_detail {
// A table row is a 30-character name column plus a 35-character value column, which together make
// the 65-character separator.
inline constexpr int table_width = 65;
inline constexpr int name_width = 30;
inline constexpr int value_width = 35;
inline constexpr double gib = 1024.0 * 1024.0 * 1024.0;
inline constexpr double mib = 1024.0 * 1024.0;

// Clamps negative values to zero, so a negative dimension gives zero cells rather than a huge
// unsigned product.
inline std::uint64_t nonNegative(std::int64_t value) { return value > 0 ? static_cast<std::uint64_t>(value) : 0; }
}  // namespace memory_detail

template <typename T, typename T4>
MemoryManager<T, T4>::MemoryManager(dim3 dims, std::shared_ptr<SettingsConfig>& settings)
{
    memLog = make_file_logger("MemoryLog", settings->memory_log, true);
    // The pattern prints only the message text, so the table rows line up without a timestamp
    // prefix.
    memLog->set_pattern("%v");
    separator = std::string(memory_detail::table_width, '-');

    logging_level = settings->logging_level;
    params.x = static_cast<std::int32_t>(dims.x);
    params.y = static_cast<std::int32_t>(dims.y);
    // The loaded flag ensures the sizes are computed only once.
    if (!loaded) loadConfiguration(*settings);
    // Runs before initialize, so the figures show memory as it stood before this manager allocated
    // anything.
    if (logging_level > 2) logStatistics();
    // initialize releases everything and throws on failure. A throwing constructor runs no
    // destructor, so this is what keeps partial allocations from leaking.
    initialize();
}

template <typename T, typename T4>
MemoryManager<T, T4>::~MemoryManager()
{
    // release is noexcept, so destruction never throws.
    release();
}

template <typename T, typename T4>
void MemoryManager<T, T4>::loadConfiguration(const SettingsConfig& settings)
{
    params.n_fields = static_cast<std::int32_t>(settings.n_fields);
    params.n_dist = static_cast<std::int32_t>(settings.n_dist);
    mode = settings.mode;
    // buffer_types order: 0 host fields, 1 host distributions, 2 both device field buffers, 3 both
    // device distribution buffers.
    HostFields.type = settings.buffer_types[0];
    HostDist.type = settings.buffer_types[1];
    DeviceFields.type = DeviceFieldBuffer.type = settings.buffer_types[2];
    DeviceDist.type = DeviceDistBuffer.type = settings.buffer_types[3];

    // Sizes in 64 bits, rounded up to whole blocks, so no array is shorter
    // than the lattice.
    using memory_detail::nonNegative;
    // Example: a 100 x 50 lattice with n_fields 8 gives 5000 cells and 40000 values before
    // rounding.
    const std::uint64_t cells = nonNegative(params.x) * nonNegative(params.y);
    field_size = roundedUpElements<T4>(cells * nonNegative(settings.n_fields));
    dist_size = roundedUpElements<T4>(cells * nonNegative(settings.n_dist));
    loaded = true;
}

template <typename T, typename T4>
void MemoryManager<T, T4>::logStatistics()
{
    using namespace memory_detail;
    // Free host memory is read only on Linux; elsewhere the RAM row shows 0.
    const std::uint64_t host_free = operatingSystem == linux_os ? availableHostMemory() : 0;
    size_t device_free = 0, device_total = 0;
    // cudaGetLastError clears the recorded error so a later CUDA check does not pick it up, and
    // the DRAM row then shows 0.
    if (cudaMemGetInfo(&device_free, &device_total) != cudaSuccess) {
        cudaGetLastError();
        device_free = 0;
    }
    const auto row = [&](const char* name, double gigabytes) {
        memLog->info("| {:<{}} | {:>{}.5f} GB|", name, name_width, gigabytes, value_width);
    };

    memLog->info("");
    memLog->info("{:^{}}", "Available memory", table_width);
    memLog->info("{}", separator);
    row("RAM", static_cast<double>(host_free) / gib);
    row("DRAM", static_cast<double>(device_free) / gib);
    memLog->info("{}", separator);
    memLog->info("");
    memLog->info("");

    // The sizes are counted in T4 units. Fields are counted once and distributions twice, for dist
    // and its buffer, and the same total is printed for RAM and DRAM.
    const double requested = static_cast<double>(field_size + 2 * dist_size) * sizeof(T4) / gib;
    memLog->info("{:^{}}", "Requested memory", table_width);
    memLog->info("{}", separator);
    row("RAM", requested);
    row("DRAM", requested);
    memLog->info("{}", separator);
    memLog->info("");

    memLog->info("MemoryManager started");
    memLog->info("Utilizing {:f} Mb", static_cast<double>(alloc_stack_host) / mib);
    memLog->info("Utilizing {:f} Mb", static_cast<double>(alloc_stack_device) / mib);
    memLog->flush();
}

template <typename T, typename T4>
void MemoryManager<T, T4>::initialize()
{
    using namespace memory_detail;
    try {
        if (logging_level > 2) {
            memLog->info("");
            memLog->info("{:^{}}", "Allocations", table_width);
            memLog->info("{}", separator);
        }
        allocate();
        if (logging_level > 2) logBufferKinds();
    } catch (const std::exception& e) {
        memLog->error("{}", e.what());
        memLog->flush();
        release();
        throw std::runtime_error(std::string("memory allocation failed. ") + e.what());
    }
    // initialized is set only after every array of the mode was allocated.
    initialized = true;
    memLog->flush();
}

template <typename T, typename T4>
void MemoryManager<T, T4>::allocate()
{
    // The arrays of the mode, in allocation order.
    struct Array {
        const char* name;
        std::uint64_t count;
        Buffer<T4>* buffer;
    };
    std::vector<Array> arrays;
    bool record = false;
    // Device mode allocates HostFields but no HostDist. Host mode allocates only host arrays and
    // no device record. Experimental allocates nothing.
    switch (mode) {
    case Device:
        arrays = {{"DeviceFields", field_size, &DeviceFields},
                  {"DeviceFieldBuffer", field_size, &DeviceFieldBuffer},
                  {"HostFields", field_size, &HostFields},
                  {"DeviceDist", dist_size, &DeviceDist},
                  {"DeviceDistBuffer", dist_size, &DeviceDistBuffer}};
        record = true;
        break;
    case Host:
        arrays = {{"HostFields", field_size, &HostFields}, {"HostDist", dist_size, &HostDist}};
        break;
    case Shared:
        arrays = {{"HostFields", field_size, &HostFields},
                  {"HostDist", dist_size, &HostDist},
                  {"DeviceFields", field_size, &DeviceFields},
                  {"DeviceFieldBuffer", field_size, &DeviceFieldBuffer},
                  {"DeviceDist", dist_size, &DeviceDist},
                  {"DeviceDistBuffer", dist_size, &DeviceDistBuffer}};
        record = true;
        break;
    case Experimental:
        break;
    default:
        throw std::runtime_error("Unknown memory mode " + std::to_string(static_cast<int>(mode)));
    }
    MemoryRequest request;
    // All totals are checked before the first allocation, so a lattice too large for free memory
    // fails with nothing allocated.
    for (const Array& array : arrays) request.add(*array.buffer, array.count);
    request.requireAvailable(fmt::format("the lattice of {} cells", memory_detail::nonNegative(params.x) *
                                                                         memory_detail::nonNegative(params.y)));
    // Arrays are allocated in list order, and a failure stops the loop with the earlier arrays
    // still held until initialize releases them.
    for (const Array& array : arrays) allocateNamed(array.name, array.count, *array.buffer);
    if (!record) return;

    // The record copies the device Buffer structs, so kernels reading devicePTR see device
    // addresses only.
    hostPtr.dist = DeviceDist;
    hostPtr.distBuffer = DeviceDistBuffer;
    hostPtr.fields = DeviceFields;
    hostPtr.fieldBuffer = DeviceFieldBuffer;
    devicePTR = static_cast<Variables<T4, T4>*>(allocateBytes(DevicePure, sizeof(Variables<T4, T4>)));
    // On failure initialize releases the arrays and devicePTR as well.
    if (cudaMemcpy(devicePTR, &hostPtr, sizeof(hostPtr), cudaMemcpyHostToDevice) != cudaSuccess) {
        cudaGetLastError();
        throw std::runtime_error("Device Struct instantiation failed");
    }
}

template <typename T, typename T4>
void MemoryManager<T, T4>::_alloc(Buffer<T4>& buffer, std::uint64_t count)
{
    using namespace memory_detail;
    // HostPinned and HostGeneric count toward the host total; every other type counts toward the
    // device total.
    const bool host = buffer.type == HostPinned || buffer.type == HostGeneric;
    bool failed = false;
    try {
        allocateBuffer(count, buffer);
    } catch (const std::runtime_error&) {
        // Failures of host and DevicePure allocations are held back so the log row below is still
        // written before the exception.
        if (!host && buffer.type != DevicePure) throw;  // DeviceAsync or no memory type at all
        failed = true;
    }
    // buffer.size is added only on success, so the totals count memory actually held.
    if (!failed) (host ? alloc_stack_host : alloc_stack_device) += buffer.size;
    if (logging_level > 2) {
        // Whole GiB; sizeof(T4) divides 2^30, so this is bytes / 2^30 without overflow.
        const std::uint64_t gigabytes = count / ((std::uint64_t{1} << 30) / sizeof(T4));
        // The name column shows the CUDA error string for success or allocation failure, not the
        // buffer name.
        memLog->info("| {:<{}} | {:>{}d} GB|", cudaGetErrorString(failed ? cudaErrorMemoryAllocation : cudaSuccess),
                     name_width, gigabytes, value_width);
        memLog->flush();
    }
    if (failed) throw std::runtime_error("allocating memory failed.");
}

template <typename T, typename T4>
void MemoryManager<T, T4>::logBufferKinds()
{
    using namespace memory_detail;
    const std::pair<const char*, Buffer<T4>*> buffers[] = {
        {"DeviceFields", &DeviceFields}, {"DeviceFieldBuffer", &DeviceFieldBuffer}, {"DeviceDist", &DeviceDist},
        {"HostFields", &HostFields},     {"HostDist", &HostDist},
    };
    for (const auto& [name, buffer] : buffers) {
        if (!buffer->data) continue;  // not made in this memory mode
        memLog->info("| {:<{}} | {:>{}} |", name, name_width, getBufferInfo(*buffer).name, value_width);
    }
}

template <typename T, typename T4>
void MemoryManager<T, T4>::swapBuffers()
{
    // Only the distribution pointers are exchanged; the field buffers stay as they are.
    std::swap(hostPtr.dist, hostPtr.distBuffer);
    // When there is no device record, only the host copy changes.
    if (!devicePTR) return;
    // The whole record is uploaded again so the next kernel launch reads the exchanged pointers.
    if (cudaMemcpy(devicePTR, &hostPtr, sizeof(hostPtr), cudaMemcpyHostToDevice) != cudaSuccess)
        throw std::runtime_error("Swapping failed");
}

template <typename T, typename T4>
void MemoryManager<T, T4>::release() noexcept
{
    // Every buffer is released whatever the mode, including those the mode never allocated.
    for (Buffer<T4>* buffer : {&HostFields, &DeviceFields, &DeviceFieldBuffer, &HostDist, &DeviceDist, &DeviceDistBuffer})
        releaseBuffer(*buffer);
    // Clearing hostPtr keeps it from holding the addresses just freed.
    hostPtr = Variables<T4, T4>{};
    releaseBytes(DevicePure, devicePTR);
    devicePTR = nullptr;
}
