// Grid execution of the CPU device layer: indexing, partial blocks, invalid
// shapes, the assert path and its sticky error, through the grid executor
// (platform::launch) and the row pass (platform::launch_rows).

#include <gtest/gtest.h>

#include <vector>

#include "platform/device.h"

namespace {

__global__ void write_linear_index(unsigned* out, unsigned nx, unsigned ny)
{
    const unsigned x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= nx || y >= ny) return;
    out[y * nx + x] = y * nx + x + 1;
}

__global__ void write_3d(unsigned* out)
{
    const unsigned block = blockIdx.x + gridDim.x * (blockIdx.y + gridDim.y * blockIdx.z);
    const unsigned thread = threadIdx.x + blockDim.x * (threadIdx.y + blockDim.y * threadIdx.z);
    out[block * blockDim.x * blockDim.y * blockDim.z + thread] = block * 1000 + thread;
}

__global__ void assert_below(const int* values, int limit, int* seen)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    DEVICE_ASSERT(values[i] < limit);
    seen[i] = 1;
}

template <class T>
struct DeviceArray {
    explicit DeviceArray(size_t n) : n(n) { EXPECT_EQ(cudaMalloc(&ptr, n * sizeof(T)), cudaSuccess); }
    ~DeviceArray() { cudaFree(ptr); }
    std::vector<T> host() const
    {
        std::vector<T> h(n);
        EXPECT_EQ(cudaMemcpy(h.data(), ptr, n * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
        return h;
    }
    size_t n;
    T* ptr = nullptr;
};

struct ShapeCase {
    unsigned nx, ny;
    dim3 block;
};

class GridShapes : public ::testing::TestWithParam<ShapeCase> {};

// Every cell is written exactly once and nothing outside the lattice, whatever
// the block shape and however the grid overhangs the lattice.
TEST_P(GridShapes, OneThreadPerCellAndNoneOutside)
{
    const ShapeCase c = GetParam();
    const size_t cells = size_t(c.nx) * c.ny;
    DeviceArray<unsigned> out(cells + 64);
    ASSERT_EQ(cudaMemset(out.ptr, 0, (cells + 64) * sizeof(unsigned)), cudaSuccess);
    const dim3 grid((c.nx + c.block.x - 1) / c.block.x + 1, (c.ny + c.block.y - 1) / c.block.y);
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "row pass" : "grid executor");
        ASSERT_EQ(cudaMemset(out.ptr, 0, (cells + 64) * sizeof(unsigned)), cudaSuccess);
        if (rows) {
            platform::launch_rows(write_linear_index, grid, c.block, out.ptr, c.nx, c.ny);
        } else {
            platform::launch(write_linear_index, grid, c.block, out.ptr, c.nx, c.ny);
        }
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        ASSERT_EQ(cudaGetLastError(), cudaSuccess);
        const auto h = out.host();
        for (size_t i = 0; i < cells; ++i) ASSERT_EQ(h[i], i + 1) << "cell " << i;
        for (size_t i = cells; i < h.size(); ++i) ASSERT_EQ(h[i], 0u) << "past the lattice at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layer, GridShapes,
                         ::testing::Values(ShapeCase{1, 1, dim3(32, 1)}, ShapeCase{37, 5, dim3(8, 4)},
                                           ShapeCase{100, 3, dim3(64, 1)}, ShapeCase{17, 17, dim3(16, 16)},
                                           ShapeCase{1000, 2, dim3(1024, 1)}));

TEST(Launch, ThreeDimensionalBlocksAndGrids)
{
    const dim3 grid(3, 2, 2), block(4, 2, 3);
    const size_t n = 12 * 24;
    DeviceArray<unsigned> out(n);
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "row pass" : "grid executor");
        ASSERT_EQ(cudaMemset(out.ptr, 0, n * sizeof(unsigned)), cudaSuccess);
        if (rows) {
            platform::launch_rows(write_3d, grid, block, out.ptr);
        } else {
            platform::launch(write_3d, grid, block, out.ptr);
        }
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        const auto h = out.host();
        for (size_t b = 0; b < 12; ++b)
            for (size_t t = 0; t < 24; ++t) ASSERT_EQ(h[b * 24 + t], b * 1000 + t);
    }
}

TEST(Launch, InvalidShapesAreReportedOnceAndRunNothing)
{
    DeviceArray<unsigned> out(4);
    ASSERT_EQ(cudaMemset(out.ptr, 0, 4 * sizeof(unsigned)), cudaSuccess);
    const dim3 bad_shapes[][2] = {{dim3(1), dim3(1025)}, {dim3(1), dim3(32, 33)}, {dim3(0), dim3(4)},
                                  {dim3(1), dim3(1, 1, 65)}, {dim3(1, 65536), dim3(4)}};
    for (const auto& shape : bad_shapes) {
        platform::launch(write_linear_index, shape[0], shape[1], out.ptr, 4u, 1u);
        EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "a launch error is not sticky";
        platform::launch_rows(write_linear_index, shape[0], shape[1], out.ptr, 4u, 1u);
        EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    }
    EXPECT_EQ(out.host(), std::vector<unsigned>(4, 0u));
}

TEST(Launch, FailedAssertionEndsTheLaunchWithAStickyErrorUntilReset)
{
    const int n = 256;
    std::vector<int> values(n, 0);
    values[200] = 7;
    DeviceArray<int> d_values(n), seen(n);
    ASSERT_EQ(cudaMemcpy(d_values.ptr, values.data(), n * sizeof(int), cudaMemcpyHostToDevice), cudaSuccess);
    ASSERT_EQ(cudaMemset(seen.ptr, 0, n * sizeof(int)), cudaSuccess);

    platform::launch(assert_below, dim3(n / 64), dim3(64), static_cast<const int*>(d_values.ptr), 5, seen.ptr);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorAssert);
    EXPECT_EQ(cudaGetLastError(), cudaErrorAssert);
    EXPECT_EQ(cudaGetLastError(), cudaErrorAssert) << "the error stays until the device is reset";
    std::vector<int> host(n);
    EXPECT_EQ(cudaMemcpy(host.data(), seen.ptr, n * sizeof(int), cudaMemcpyDeviceToHost), cudaErrorAssert);

    ASSERT_EQ(cudaDeviceReset(), cudaSuccess);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(host.data(), seen.ptr, n * sizeof(int), cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(host[200], 0) << "the failing thread stops at the assertion";

    // The next launch runs normally once the error is cleared.
    values[200] = 0;
    ASSERT_EQ(cudaMemcpy(d_values.ptr, values.data(), n * sizeof(int), cudaMemcpyHostToDevice), cudaSuccess);
    platform::launch(assert_below, dim3(n / 64), dim3(64), static_cast<const int*>(d_values.ptr), 5, seen.ptr);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    EXPECT_EQ(seen.host(), std::vector<int>(n, 1));
}

TEST(Launch, FailedAssertionInARowPassLeavesTheStickyError)
{
    const int n = 256;
    std::vector<int> values(n, 0);
    values[77] = 9;
    DeviceArray<int> d_values(n), seen(n);
    ASSERT_EQ(cudaMemcpy(d_values.ptr, values.data(), n * sizeof(int), cudaMemcpyHostToDevice), cudaSuccess);
    platform::launch_rows(assert_below, dim3(n / 64), dim3(64), static_cast<const int*>(d_values.ptr), 5, seen.ptr);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorAssert);
    ASSERT_EQ(cudaDeviceReset(), cudaSuccess);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST(Launch, DeviceAssertionOutsideAKernelThrows)
{
    auto check = [](int v) { DEVICE_ASSERT(v > 0); };
    EXPECT_NO_THROW(check(1));
    try {
        check(0);
        FAIL() << "expected a DeviceTrap";
    } catch (const platform::cpu::DeviceTrap& trap) {
        EXPECT_EQ(trap.code(), cudaErrorAssert);
    }
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

}  // namespace
