#pragma once
// Fully double-buffered lattice memory: one population array and a complete
// spare, two field arrays, gathered in a Variables record that lives on the GPU.
// Which buffers exist depends on the settings' memory mode:
//   Device        device fields (two), host fields, device populations (two); GPU record
//   Host          host fields, host populations
//   Shared        all six; GPU record
//   Experimental  none

#include <cstdint>
#include <memory>
#include <string>

#include "config/solver_typedefs.h"
#include "memory/MemoryBase.h"

class SettingsConfig;
namespace spdlog { class logger; }

template <typename T, typename T4>
class MemoryManager : public MemoryBase {
public:
    // `dims` is the lattice (x, y used). Throws std::runtime_error "memory
    // allocation failed." when a buffer or the GPU record cannot be made; the
    // reason is logged on "MemoryLog".
    MemoryManager(dim3 dims, std::shared_ptr<SettingsConfig>& settings);
    ~MemoryManager() override;
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // Null in the modes that build no GPU record.
    void* getDevicePointer() override { return devicePTR; }
    // Exchanges the current and next populations and uploads the record.
    // Throws std::runtime_error "Swapping failed" when the upload fails.
    void swapBuffers() override;
    void* getDeviceFieldData() override { return DeviceFields.data; }
    void* getHostFieldData() override { return HostFields.data; }
    // The field arrays are never exchanged in this scheme.
    void swapDevicePointers() override {}

    // A second allocation routine beside allocateBuffer (the manager itself
    // does not use it): allocates `count` elements of T4 where `buffer.type`
    // says, records the pointer and the length in bytes, adds the bytes to
    // alloc_stack_host (pinned or heap memory) or alloc_stack_device and, above
    // logging level 2, logs a row with the runtime's answer and the size in
    // whole GiB. Throws std::runtime_error "allocating memory failed." when the
    // memory cannot be had (the record keeps its pointer and the tallies stay),
    // and the allocator's own error for DeviceAsync or an unknown memory type.
    void _alloc(Buffer<T4>& buffer, std::uint64_t count);

    Buffer<T4> HostFields;
    Buffer<T4> DeviceFields;
    Buffer<T4> DeviceFieldBuffer;
    Buffer<T4> HostDist;
    Buffer<T4> DeviceDist;
    Buffer<T4> DeviceDistBuffer;
    Variables<T4, T4> hostPtr;
    Variables<T4, T4>* devicePTR = nullptr;
    std::shared_ptr<spdlog::logger> memLog;
    std::string separator;

private:
    void loadConfiguration(const SettingsConfig& settings);
    void logStatistics();
    void initialize();
    void allocate();
    void logBufferKinds();
    void release() noexcept;

    int operatingSystem = linux_os;
};
