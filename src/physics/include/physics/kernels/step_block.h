#pragma once
// Thread-block limits of the staged step kernels, checked where the launch shape
// is made from the settings' runtime.thread_config.
//   - at least STEP_MIN_BLOCK_THREADS threads: one per population-plane pointer
//     of the block's tables (smaller blocks, as getLaunchConfig makes for
//     lattices of fewer cells, still work, only less efficiently);
//   - with temperature-dependent weights at most DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS:
//     the per-thread weight rows hold that many entries;
//   - at most stepKernelMaxBlockThreads: the register file of a multiprocessor
//     must hold the block (255 registers a thread allow 256 threads); a larger
//     block does not launch at all.

#include "platform/device.h"

namespace Pipeline2D {

inline constexpr unsigned STEP_MIN_BLOCK_THREADS = 49;
inline constexpr unsigned DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS = 128;

// Registers a thread of the step kernels as the CUDA build compiles them (every
// instance reaches the 255 ceiling; `make bench` prints ptxas's figures). The
// CPU build, which has no register file, holds its blocks to the same limit.
inline constexpr unsigned STEP_KERNEL_REGISTERS = 255;

// The largest block a kernel with `registers` registers a thread launches on
// compute capability 8.0 to 12.0: 64K registers a block, given out per warp of
// 32 threads in units of 256 registers, and at most 1024 threads.
constexpr unsigned maxBlockThreadsForRegisters(unsigned registers)
{
    if (registers == 0) return 1024;
    const unsigned per_warp = (registers * 32 + 255) / 256 * 256;
    const unsigned warps = 65536 / per_warp;
    return warps * 32 < 1024 ? warps * 32 : 1024;
}
static_assert(maxBlockThreadsForRegisters(255) == 256);
static_assert(maxBlockThreadsForRegisters(128) == 512);
static_assert(maxBlockThreadsForRegisters(64) == 1024);

// The largest block that every instance of the step kernel of the model
// (temperature-dependent weights or constant weights) and precision launches
// with: the runtime's figure for the compiled kernels, bounded by what
// STEP_KERNEL_REGISTERS allows where the runtime knows no register count.
unsigned stepKernelMaxBlockThreads(bool dynamicWeights, bool doublePrecision);

// Throws std::invalid_argument naming runtime.thread_config when the configured
// block breaks a limit of the kernel that will run it (the register limit of
// both precisions, which the settings do not know yet).
void checkStepKernelBlock(dim3 threads, bool dynamicWeights);

}  // namespace Pipeline2D
