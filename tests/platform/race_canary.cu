// A planted race between blocks, built only in ThreadSanitizer builds: every
// block adds to one plain counter. scripts/sanitize.sh thread requires that
// ThreadSanitizer reports it before it trusts a clean run of the suite.

#include <cstdio>

#include "platform/cpu/executor.h"
#include "platform/device.h"

namespace {

__global__ void unguarded_count(long long* counter, int work)
{
    // Some work per block, so that every worker picks up blocks.
    volatile double x = 0.0;
    for (int i = 0; i < work; ++i) x = x + i;
    if (threadIdx.x == 0) *counter = *counter + 1;  // no atomic: the race
}

}  // namespace

int main()
{
    platform::cpu::set_workers(4);
    // The CPU layer's kernels reach host memory directly.
    static long long counter = 0;
    for (int launch = 0; launch < 20; ++launch) platform::launch(unguarded_count, dim3(256), dim3(32), &counter, 20000);
    cudaDeviceSynchronize();
    std::printf("counted %lld of %d blocks\n", counter, 20 * 256);
    return 0;
}
