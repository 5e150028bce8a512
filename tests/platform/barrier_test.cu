// Block barriers, shared memory, constant memory and determinism of the CPU
// device layer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/cpu/executor.h"
#include "platform/device.h"

__constant__ double test_weights[8];

namespace {

constexpr int kTable = 49;

// Threads fill a shared table with a block-stride loop (so any block size works),
// wait at the barrier, then every thread reads all of it.
__global__ void shared_table_sum(double* out, int n)
{
    __shared__ double table[kTable];
    for (int i = static_cast<int>(threadIdx.x); i < kTable; i += static_cast<int>(blockDim.x)) {
        table[i] = (blockIdx.x + 1) * 100.0 + i;
    }
    __syncthreads();
    const int cell = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (cell >= n) return;
    double sum = 0.0;
    for (int i = 0; i < kTable; ++i) sum += table[i];
    out[cell] = sum;
}

// Two phases through shared memory: each thread publishes a value, then reads
// its neighbour's, then publishes again and reads the other neighbour's.
__global__ void neighbour_exchange(int* out)
{
    __shared__ int slots[256];
    const unsigned t = threadIdx.x, n = blockDim.x;
    slots[t] = static_cast<int>(t * 10);
    __syncthreads();
    const int right = slots[(t + 1) % n];
    __syncthreads();
    slots[t] = right;
    __syncthreads();
    out[blockIdx.x * n + t] = slots[(t + n - 1) % n];
}

__global__ void weighted_cells(double* out, int n)
{
    __shared__ double w[8];
    if (threadIdx.x < 8) w[threadIdx.x] = test_weights[threadIdx.x];
    __syncthreads();
    const int cell = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (cell >= n) return;
    double acc = 0.0;
    for (int k = 0; k < 8; ++k) acc += w[k] * std::exp(std::log(1.0 + cell * 1e-3 + k));
    out[cell] = acc;
}

// A failed assertion after a barrier, in a thread that runs as a fiber.
__global__ void assert_after_barrier(int* out, int bad_thread)
{
    __shared__ int flag[1];
    if (threadIdx.x == 0) flag[0] = 1;
    __syncthreads();
    DEVICE_ASSERT(static_cast<int>(threadIdx.x) != bad_thread);
    __syncthreads();
    out[blockIdx.x * blockDim.x + threadIdx.x] = flag[0];
}

std::vector<double> run_shared_table(int n, unsigned block)
{
    double* d = nullptr;
    EXPECT_EQ(cudaMalloc(&d, n * sizeof(double)), cudaSuccess);
    platform::launch(shared_table_sum, dim3((n + block - 1) / block), dim3(block), d, n);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    std::vector<double> h(n);
    EXPECT_EQ(cudaMemcpy(h.data(), d, n * sizeof(double), cudaMemcpyDeviceToHost), cudaSuccess);
    cudaFree(d);
    return h;
}

class BarrierBlocks : public ::testing::TestWithParam<unsigned> {};

TEST_P(BarrierBlocks, SharedTableIsCompleteBeforeAnyThreadReadsIt)
{
    const unsigned block = GetParam();
    const int n = 300;
    const auto h = run_shared_table(n, block);
    for (int cell = 0; cell < n; ++cell) {
        const double b = cell / block + 1;
        const double expected = kTable * b * 100.0 + kTable * (kTable - 1) / 2.0;
        ASSERT_EQ(h[cell], expected) << "cell " << cell << " block size " << block;
    }
}

// Fewer threads than table entries, exactly as many, and blocks with threads
// outside the lattice that return after the barrier.
INSTANTIATE_TEST_SUITE_P(Layer, BarrierBlocks, ::testing::Values(1u, 7u, 32u, 49u, 64u, 128u, 256u));

TEST(Barrier, EveryPhaseSeesTheWritesOfThePreviousOne)
{
    const unsigned n = 96, blocks = 3;
    int* d = nullptr;
    ASSERT_EQ(cudaMalloc(&d, n * blocks * sizeof(int)), cudaSuccess);
    platform::launch(neighbour_exchange, dim3(blocks), dim3(n), d);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    std::vector<int> h(n * blocks);
    ASSERT_EQ(cudaMemcpy(h.data(), d, h.size() * sizeof(int), cudaMemcpyDeviceToHost), cudaSuccess);
    for (unsigned b = 0; b < blocks; ++b)
        for (unsigned t = 0; t < n; ++t) ASSERT_EQ(h[b * n + t], static_cast<int>(t * 10)) << t;
    cudaFree(d);
}

TEST(Barrier, AssertionInsideAFiberEndsTheLaunch)
{
    int* d = nullptr;
    ASSERT_EQ(cudaMalloc(&d, 4 * 64 * sizeof(int)), cudaSuccess);
    ASSERT_EQ(cudaMemset(d, 0, 4 * 64 * sizeof(int)), cudaSuccess);
    platform::launch(assert_after_barrier, dim3(4), dim3(64), d, 33);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorAssert);
    ASSERT_EQ(cudaDeviceReset(), cudaSuccess);
    // The next launch of the same kernel runs every fiber to the end.
    platform::launch(assert_after_barrier, dim3(4), dim3(64), d, -1);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    std::vector<int> h(4 * 64);
    ASSERT_EQ(cudaMemcpy(h.data(), d, h.size() * sizeof(int), cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(h, std::vector<int>(4 * 64, 1));
    cudaFree(d);
}

TEST(ConstantMemory, CopyToAndFromASymbol)
{
    const double w[8] = {0.5, 0.25, 0.125, 1, 2, 3, 4, 5};
    ASSERT_EQ(cudaMemcpyToSymbol(test_weights, w, sizeof(w)), cudaSuccess);
    const double tail[2] = {-1, -2};
    ASSERT_EQ(cudaMemcpyToSymbol(test_weights, tail, sizeof(tail), 6 * sizeof(double)), cudaSuccess);
    double back[8] = {};
    ASSERT_EQ(cudaMemcpyFromSymbol(back, test_weights, sizeof(back)), cudaSuccess);
    const double expected[8] = {0.5, 0.25, 0.125, 1, 2, 3, -1, -2};
    EXPECT_EQ(std::memcmp(back, expected, sizeof(back)), 0);

    // A copy that runs past the symbol is refused and changes nothing.
    EXPECT_EQ(cudaMemcpyToSymbol(test_weights, w, sizeof(w), sizeof(double)), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    ASSERT_EQ(cudaMemcpyFromSymbol(back, test_weights, sizeof(back)), cudaSuccess);
    EXPECT_EQ(std::memcmp(back, expected, sizeof(back)), 0);
}

TEST(Determinism, BitIdenticalForOneWorkerAndForAll)
{
    const double w[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    ASSERT_EQ(cudaMemcpyToSymbol(test_weights, w, sizeof(w)), cudaSuccess);
    const int n = 5000;
    double* d = nullptr;
    ASSERT_EQ(cudaMalloc(&d, n * sizeof(double)), cudaSuccess);
    auto run = [&](int workers) {
        platform::cpu::set_workers(workers);
        platform::launch(weighted_cells, dim3((n + 63) / 64), dim3(64), d, n);
        EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        std::vector<double> h(n);
        EXPECT_EQ(cudaMemcpy(h.data(), d, n * sizeof(double), cudaMemcpyDeviceToHost), cudaSuccess);
        return h;
    };
    const auto one = run(1);
    const auto all = run(0);
    platform::cpu::set_workers(0);
    ASSERT_GT(platform::cpu::workers(), 0);
    EXPECT_EQ(std::memcmp(one.data(), all.data(), n * sizeof(double)), 0);
    EXPECT_NEAR(one[10], 0.1 * (1.01) + 0.2 * 2.01 + 0.3 * 3.01 + 0.4 * 4.01 + 0.5 * 5.01 + 0.6 * 6.01 +
                             0.7 * 7.01 + 0.8 * 8.01, 1e-12);
    cudaFree(d);
}

}  // namespace
