// The host driver of the limits reduction.

#include <limits>

#include "rendering/Postprocessor.h"
#include "rendering/postprocessing_kernels.h"

std::pair<float, float> data_limits(float* data, int n)
{
    using namespace postprocessing;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (data == nullptr || n < 1) return {nan, nan};

    constexpr int perBlock = kLimitsChunk * kLimitsMaxThreads;  // 25,600 values
    float* input = data;
    float* buffer = nullptr;
    for (;;) {
        int blocks = 1;
        int threads = (n + kLimitsChunk - 1) / kLimitsChunk;
        if (n >= perBlock) {
            blocks = static_cast<int>((static_cast<long long>(n) + perBlock - 1) / perBlock);
            threads = kLimitsMaxThreads;
        }
        buffer = nullptr;
        if (cudaMalloc(reinterpret_cast<void**>(&buffer), sizeof(float) * 2 * blocks) != cudaSuccess) {
            if (input != data) cudaFree(input);
            return {nan, nan};
        }
        platform::launch(limits_kernel, dim3(blocks, 1, 1), dim3(threads, 1, 1), input, buffer, n, kLimitsChunk);
        cudaDeviceSynchronize();
        // A launch error is left pending for the caller's own error check.
        if (input != data) cudaFree(input);
        if (blocks == 1) break;
        input = buffer;
        n = 2 * blocks;
    }
    float pair[2] = {nan, nan};
    cudaMemcpy(pair, buffer, sizeof(pair), cudaMemcpyDeviceToHost);
    cudaFree(buffer);
    return {pair[0], pair[1]};
}
