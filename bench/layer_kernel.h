#pragma once
// The device layer's reference kernel: a compute-heavy per-cell update with one
// block barrier, the shape of an equilibrium evaluation (an exponential and a
// logarithm per velocity). layer_bench measures the layer with it; the step
// benchmark measures its parallel efficiency beside the step's in one run.

#include <cmath>

#include "platform/device.h"

namespace layer_reference {

constexpr int kQ = 49;
constexpr int kNx = 512, kNy = 256;
constexpr int kCells = kNx * kNy;
constexpr unsigned kBlock = 128;

inline __constant__ double bench_weights[kQ];

__host__ __device__ inline double cell_update(const double* w, double rho)
{
    // The shape of an equilibrium evaluation: an exponential and a logarithm per velocity.
    double sum = 0.0;
    for (int i = 0; i < kQ; ++i) {
        const double c = static_cast<double>(i % 7 - 3);
        sum += w[i] * std::exp(std::log(rho) - 0.5 * c * c * 1e-2 * rho);
    }
    return sum;
}

inline __global__ void layer_kernel(const double* in, double* out, int n)
{
    __shared__ double w[kQ];
    for (int i = static_cast<int>(threadIdx.x); i < kQ; i += static_cast<int>(blockDim.x)) w[i] = bench_weights[i];
    __syncthreads();
    const int cell = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (cell >= n) return;
    out[cell] = cell_update(w, in[cell]);
}

}  // namespace layer_reference
