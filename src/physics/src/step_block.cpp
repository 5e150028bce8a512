// Thread-block limits of the staged step kernels.

#include "physics/kernels/step_block.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

#include "physics/model/equilibrium/lattice_weights.h"

namespace Pipeline2D {

// The weight-row check below caps the dynamic-weights block at exactly one thread per row entry,
// so the two constants must stay equal.
static_assert(DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS == WEIGHT_ROW_LENGTH, "one weight-row entry per thread");

void checkStepKernelBlock(dim3 threads, bool dynamicWeights)
{
    // Widened to 64 bits before multiplying, so a large x * y * z cannot wrap and slip under the
    // limits.
    const std::uint64_t count = std::uint64_t(threads.x) * threads.y * threads.z;
    if (count < STEP_MIN_BLOCK_THREADS) {
        throw std::invalid_argument(fmt::format(
            "runtime.thread_config {{x: {}, y: {}, z: {}}} has {} threads a block; the D2Q49 step kernels need at "
            "least {}",
            threads.x, threads.y, threads.z, count, STEP_MIN_BLOCK_THREADS));
    }
    // The upper cap applies only when dynamicWeights is set; otherwise only the floor and the
    // launchable limit below hold.
    if (dynamicWeights && count > DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS) {
        throw std::invalid_argument(fmt::format(
            "runtime.thread_config {{x: {}, y: {}, z: {}}} has {} threads a block; the temperature-dependent D2Q49 "
            "step kernel takes at most {}",
            threads.x, threads.y, threads.z, count, DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS));
    }
    // The block must fit both stepKernelMaxBlockThreads variants (false and true), so the smaller
    // of the two is the bound.
    const unsigned launchable = std::min(stepKernelMaxBlockThreads(dynamicWeights, false),
                                         stepKernelMaxBlockThreads(dynamicWeights, true));
    // The checks run in order, so a shape that breaks several limits reports only the first one it
    // fails.
    if (count > launchable) {
        throw std::invalid_argument(fmt::format(
            "runtime.thread_config {{x: {}, y: {}, z: {}}} has {} threads a block; the D2Q49 step kernels launch "
            "at most {} (their registers a thread fill the register file)",
            threads.x, threads.y, threads.z, count, launchable));
    }
}

}  // namespace Pipeline2D
