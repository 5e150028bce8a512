#pragma once
// Thread-block limits of the staged step kernels, checked where the launch shape
// is made from the settings' runtime.thread_config.
//   - at least STEP_MIN_BLOCK_THREADS threads: one per population-plane pointer
//     of the block's tables (smaller blocks, as getLaunchConfig makes for
//     lattices of fewer cells, still work, only less efficiently);
//   - with temperature-dependent weights at most DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS:
//     the per-thread weight rows hold that many entries.

#include "platform/device.h"

namespace Pipeline2D {

inline constexpr unsigned STEP_MIN_BLOCK_THREADS = 49;
inline constexpr unsigned DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS = 128;

// Throws std::invalid_argument naming runtime.thread_config when the configured
// block breaks a limit of the kernel that will run it.
void checkStepKernelBlock(dim3 threads, bool dynamicWeights);

}  // namespace Pipeline2D
