#pragma once
// Staged lattice memory of the two-dimensional Q-velocity runs: all 2Q
// population planes (f then g), K staging planes per population instead of a
// full spare set, two field buffers, the boundary mask and the normals.
//
// Staging contract with the kernels: while `buffer_start` is s, a kernel
// writes the streamed values of f-velocity s + j into distBuffer[j] and of
// g-velocity s + j into distBuffer[K + j] (j < K); swapBuffers() then makes
// those planes current and hands the old ones back as staging planes. With
// K = 8 a step runs the step kernel (s = 1), then five streaming batches
// (s = 9, 17, 25, 33, 41), each followed by swapBuffers(), and ends with
// swapDevicePointers(), which exchanges the field buffers and resets s to 1.

#include <cstdint>
#include <memory>
#include <string>

#include "config/solver_typedefs.h"
#include "memory/MemoryBase.h"

struct BoundaryFiles;

class CommandBuffer;
namespace spdlog { class logger; }

template <typename T, typename T4, int Q, int K>
class CompressedMemoryManager : public MemoryBase {
public:
    using Record = SystemVariables<T4, Q, K>;

    // Allocates every buffer (memory types from the settings), clears both
    // device field buffers, reads the boundary files named in `command_buffer`
    // and uploads the record. Throws std::runtime_error with the reason (an
    // allocation failure, or a boundary file that does not fit the lattice).
    explicit CompressedMemoryManager(CommandBuffer& command_buffer);
    // The same for an explicit lattice extent instead of the case's.
    CompressedMemoryManager(CommandBuffer& command_buffer, dim3 lattice);
    ~CompressedMemoryManager() override;
    CompressedMemoryManager(const CompressedMemoryManager&) = delete;
    CompressedMemoryManager& operator=(const CompressedMemoryManager&) = delete;

    // Performs swapDevicePointers() and returns the GPU record: two calls in a
    // row leave the field buffers where they were.
    void* getDevicePointer() override;
    // The staging swap of the batch at `buffer_start`.
    void swapBuffers() override;
    void* getDeviceFieldData() override { return deviceVariables.fields.data; }
    void* getHostFieldData() override { return hostVariables.fields.data; }
    // Exchanges the field buffers, uploads the record, resets `buffer_start`.
    void swapDevicePointers() override;

    std::int64_t texture_size = 0;   // cells of the lattice
    std::int64_t texture_size4 = 0;  // T4 elements of one population plane
    dim3 lattice{1, 1, 1};
    CommandBuffer& command_buffer;
    std::string separator;
    std::int32_t buffer_start = 1;
    std::shared_ptr<spdlog::logger> log;
    Record deviceVariables;  // host copy of the GPU record, the master copy
    Record hostVariables;    // host buffers of the same shapes
    Record* deviceVariablePointer = nullptr;

private:
    void loadConfiguration(dim3 lattice);
    void initialize();
    void allocateBuffers();
    void loadBoundary(const BoundaryFiles& files);
    // Copies `deviceVariables` to the GPU record.
    cudaError_t upload();
    void logBufferTable();
    void release() noexcept;
};
