// The largest blocks the compiled step kernels launch with.

#include <algorithm>

#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/kernels/step_block.h"
#include "platform/device.h"

namespace Pipeline2D {
namespace {

template <class Kernel>
unsigned launchableThreads(Kernel* kernel)
{
    cudaFuncAttributes attributes{};
    if (cudaFuncGetAttributes(&attributes, kernel) != cudaSuccess) {
        // The runtime cannot describe the kernel (no device): the figure it is built with.
        return maxBlockThreadsForRegisters(STEP_KERNEL_REGISTERS);
    }
    const unsigned registers = attributes.numRegs > 0 ? static_cast<unsigned>(attributes.numRegs)
                                                      : STEP_KERNEL_REGISTERS;
    return std::min(static_cast<unsigned>(attributes.maxThreadsPerBlock), maxBlockThreadsForRegisters(registers));
}

template <class T, class T4>
unsigned launchable(bool dynamicWeights)
{
    // Both variants: DEBUG_SYMBOLS and mode choose between them at every launch.
    if (dynamicWeights) {
        return std::min(launchableThreads(main_kernel_dynw_mb<T, T, T4, 49, 8, false>),
                        launchableThreads(main_kernel_dynw_mb<T, T, T4, 49, 8, true>));
    }
    return std::min(launchableThreads(main_kernel_dual<T, T, T4, 49, 8, false>),
                    launchableThreads(main_kernel_dual<T, T, T4, 49, 8, true>));
}

}  // namespace

unsigned stepKernelMaxBlockThreads(bool dynamicWeights, bool doublePrecision)
{
    return doublePrecision ? launchable<double, double4>(dynamicWeights) : launchable<float, float4>(dynamicWeights);
}

}  // namespace Pipeline2D
