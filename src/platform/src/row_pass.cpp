// The CPU layer's row pass: one parallel loop over the rows of a grid's threads.

#include "platform/cpu/row_pass.h"

#include <omp.h>

#include <atomic>
#include <cstdint>

#include "platform/device.h"

namespace platform::cpu {

void run_rows(dim3 grid, dim3 block, ThreadBody body, const void* launch)
{
    // A pending sticky error makes the launch a no-op, as run_grid does.
    if (sticky_error() != cudaSuccess) return;
    if (!valid_shape(grid, block)) {
        set_last_error(cudaErrorInvalidConfiguration);
        return;
    }
    const std::uint64_t width = std::uint64_t(grid.x) * block.x;
    const std::int64_t rows = std::int64_t(grid.y) * block.y * grid.z * block.z;
    const std::uint64_t height = std::uint64_t(grid.y) * block.y;
    std::atomic<int> failure{cudaSuccess};

#pragma omp parallel for schedule(static) num_threads(workers())
    for (std::int64_t row = 0; row < rows; ++row) {
        // After the first failure, rows not yet started are skipped, but rows already running
        // finish.
        if (failure.load(std::memory_order_relaxed) != cudaSuccess) continue;
        const std::uint64_t gy = static_cast<std::uint64_t>(row) % height;
        const std::uint64_t gz = static_cast<std::uint64_t>(row) / height;
        blockDim = block;
        gridDim = grid;
        cudaError_t code = cudaSuccess;
        try {
            for (std::uint64_t gx = 0; gx < width; ++gx) {
                blockIdx = uint3{static_cast<unsigned>(gx / block.x), static_cast<unsigned>(gy / block.y),
                                 static_cast<unsigned>(gz / block.z)};
                threadIdx = uint3{static_cast<unsigned>(gx % block.x), static_cast<unsigned>(gy % block.y),
                                  static_cast<unsigned>(gz % block.z)};
                body(launch);
            }
        } catch (const DeviceTrap& trap) {
            code = trap.code();
        } catch (...) {
            code = cudaErrorLaunchFailure;
        }
        if (code != cudaSuccess) {
            int expected = cudaSuccess;
            // Only the first failing code is kept, and it becomes the sticky error.
            failure.compare_exchange_strong(expected, code);
        }
    }
    if (failure.load() != cudaSuccess) set_sticky_error(static_cast<cudaError_t>(failure.load()));
}

}  // namespace platform::cpu
