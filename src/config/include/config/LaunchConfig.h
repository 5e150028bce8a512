#pragma once
// Launch shape of a kernel over an extent: `block` is the grid (thread blocks
// per axis), `thread` the thread block.

#include <cstdint>
// Before the device layer: the CPU layer's __noinline__ macro breaks
// libstdc++'s shared_ptr header when that header comes after it.
#include <memory>

#include "platform/device.h"

struct LaunchConfig {
    dim3 block{1, 1, 1};
    dim3 thread{1, 1, 1};
};

// Per axis: size/threads + 1 blocks when threads < size (an exact multiple
// still gets the extra block), otherwise one block; min(size, threads) threads.
// Callers pass thread counts of at least 1.
inline LaunchConfig getLaunchConfig(dim3 size, std::uint64_t tx, std::uint64_t ty, std::uint64_t tz)
{
    auto axis = [](std::uint64_t s, std::uint64_t t, unsigned int& blocks, unsigned int& threads) {
        blocks = static_cast<unsigned int>(t < s ? s / t + 1 : 1);
        threads = static_cast<unsigned int>(s < t ? s : t);
    };
    LaunchConfig config;
    axis(size.x, tx, config.block.x, config.thread.x);
    axis(size.y, ty, config.block.y, config.thread.y);
    axis(size.z, tz, config.block.z, config.thread.z);
    return config;
}

inline LaunchConfig getLaunchConfig(dim3 size, dim3 threads)
{
    auto axis = [](unsigned int s, unsigned int t, unsigned int& blocks, unsigned int& count) {
        blocks = t < s ? s / t + 1 : 1u;
        count = s < t ? s : t;
    };
    LaunchConfig config;
    axis(size.x, threads.x, config.block.x, config.thread.x);
    axis(size.y, threads.y, config.block.y, config.thread.y);
    axis(size.z, threads.z, config.block.z, config.thread.z);
    return config;
}
