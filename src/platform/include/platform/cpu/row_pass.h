#pragma once
// The CPU layer's row pass behind platform::launch_rows: the threads of a grid
// as rows (one row: every thread with the same global y and z), the rows split
// into contiguous bands, one band a worker, each row run in x order. For kernels
// whose threads are independent (no barrier, no shared memory); the results are
// those of the grid executor, for any worker count.

#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/cpu/executor.h"
#include "platform/cpu/vector_types.h"

namespace platform {
namespace cpu {

// Runs body(launch) once per thread of the grid, row by row. Invalid shapes
// leave cudaErrorInvalidConfiguration; a trap or failed device assertion ends
// the pass and leaves a sticky error.
void run_rows(dim3 grid, dim3 block, ThreadBody body, const void* launch);

}  // namespace cpu

template <typename... Params, typename... Args>
inline void launch_rows(void (*kernel)(Params...), dim3 grid, dim3 block, Args&&... args)
{
    cpu::launch_with(cpu::run_rows, kernel, grid, block, std::forward<Args>(args)...);
}

}  // namespace platform
