// Device memory of the CPU layer: alignment, NaN-filled fresh allocations,
// range-checked copies, memory information and pointer attributes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/device.h"

namespace {

// Fresh memory is read back through cudaMemcpy rather than inspected directly. Every word must be
// NaN, so a kernel that reads memory it never wrote shows NaN instead of plausible zeros.
TEST(DeviceMemory, FreshAllocationsAreAlignedAndNotZero)
{
    double* d = nullptr;
    ASSERT_EQ(cudaMalloc(&d, 100 * sizeof(double)), cudaSuccess);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % 64, 0u);
    std::vector<double> h(100, 0.0);
    ASSERT_EQ(cudaMemcpy(h.data(), d, 100 * sizeof(double), cudaMemcpyDeviceToHost), cudaSuccess);
    for (double v : h) ASSERT_TRUE(std::isnan(v)) << "fresh device memory must not look cleared";
    float* f = nullptr;
    ASSERT_EQ(cudaMalloc(&f, 4 * sizeof(float)), cudaSuccess);
    float hf[4];
    ASSERT_EQ(cudaMemcpy(hf, f, sizeof(hf), cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_TRUE(std::isnan(hf[0]));
    EXPECT_EQ(cudaFree(d), cudaSuccess);
    EXPECT_EQ(cudaFree(f), cudaSuccess);
}

// Each case lists the result that cudaMemcpy must return and that cudaGetLastError must then
// repeat.
TEST(DeviceMemory, CopiesMustStayInsideADeviceAllocation)
{
    int* d = nullptr;
    ASSERT_EQ(cudaMalloc(&d, 16 * sizeof(int)), cudaSuccess);
    std::vector<int> h(32, 3);
    struct Case {
        void* dst;
        const void* src;
        size_t bytes;
        cudaMemcpyKind kind;
        cudaError_t expected;
    };
    // d holds 16 ints. From d + 8, copying 8 ints ends exactly at the end and succeeds, while 9
    // ints run one past it and fail. The fifth case names host memory as a device source, kind 7
    // is no valid direction, and a null destination is refused.
    const Case cases[] = {
        {d, h.data(), 16 * sizeof(int), cudaMemcpyHostToDevice, cudaSuccess},
        {d + 8, h.data(), 8 * sizeof(int), cudaMemcpyHostToDevice, cudaSuccess},
        {d + 8, h.data(), 9 * sizeof(int), cudaMemcpyHostToDevice, cudaErrorInvalidValue},
        {h.data(), d, 17 * sizeof(int), cudaMemcpyDeviceToHost, cudaErrorInvalidValue},
        {h.data(), h.data() + 16, 4 * sizeof(int), cudaMemcpyDeviceToHost, cudaErrorInvalidValue},
        {d, d + 8, 8 * sizeof(int), cudaMemcpyDeviceToDevice, cudaSuccess},
        {d, h.data(), 4, static_cast<cudaMemcpyKind>(7), cudaErrorInvalidMemcpyDirection},
        {nullptr, h.data(), 4, cudaMemcpyHostToDevice, cudaErrorInvalidValue},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cudaMemcpy(c.dst, c.src, c.bytes, c.kind), c.expected);
        EXPECT_EQ(cudaGetLastError(), c.expected);
    }
    // cudaMemset is range-checked the same way: 17 ints into a block of 16 fail.
    EXPECT_EQ(cudaMemset(d, 0, 17 * sizeof(int)), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFree(d), cudaSuccess);
    // Once freed, the pointer is no longer a known allocation, so a second free fails and sets the
    // last error.
    EXPECT_EQ(cudaFree(d), cudaErrorInvalidValue) << "double free is refused";
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

// The free figure must drop by exactly the live allocation's size, 64 << 20 = 67108864 bytes, and
// return to its old value after cudaFree.
TEST(DeviceMemory, MemoryInformationFollowsLiveAllocations)
{
    size_t free0 = 0, total = 0;
    ASSERT_EQ(cudaMemGetInfo(&free0, &total), cudaSuccess);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free0, total);
    void* p = nullptr;
    ASSERT_EQ(cudaMalloc(&p, size_t(64) << 20), cudaSuccess);
    size_t free1 = 0;
    ASSERT_EQ(cudaMemGetInfo(&free1, &total), cudaSuccess);
    EXPECT_EQ(free0 - free1, size_t(64) << 20);
    ASSERT_EQ(cudaFree(p), cudaSuccess);
    ASSERT_EQ(cudaMemGetInfo(&free1, &total), cudaSuccess);
    EXPECT_EQ(free1, free0);

    void* huge = nullptr;
    // A request above the total must fail, leave the pointer null and be reported by name.
    EXPECT_EQ(cudaMalloc(&huge, total + 1), cudaErrorMemoryAllocation);
    EXPECT_EQ(huge, nullptr);
    EXPECT_STREQ(cudaGetErrorName(cudaGetLastError()), "cudaErrorMemoryAllocation");
}

// After inject_allocation_failures(2), the next two allocations fail whatever their kind, device
// then pinned host, and the third succeeds. cudaGetLastError still reports the failure because the
// success does not reset it.
TEST(DeviceMemory, InjectedFailuresHitTheNextAllocations)
{
    platform::cpu::inject_allocation_failures(2);
    void* a = nullptr;
    EXPECT_EQ(cudaMalloc(&a, 64), cudaErrorMemoryAllocation);
    EXPECT_EQ(cudaMallocHost(&a, 64), cudaErrorMemoryAllocation);
    EXPECT_EQ(cudaMalloc(&a, 64), cudaSuccess);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
    EXPECT_EQ(cudaFree(a), cudaSuccess);
}

TEST(DeviceMemory, PointerAttributesTellDeviceFromPinnedHost)
{
    void* dev = nullptr;
    void* pinned = nullptr;
    ASSERT_EQ(cudaMalloc(&dev, 256), cudaSuccess);
    ASSERT_EQ(cudaMallocHost(&pinned, 256), cudaSuccess);
    int plain = 0;
    cudaPointerAttributes a{};
    // The lookup starts 100 bytes into the block, so attributes must be found for any address
    // inside an allocation, not only its start.
    ASSERT_EQ(cudaPointerGetAttributes(&a, static_cast<char*>(dev) + 100), cudaSuccess);
    EXPECT_EQ(a.type, cudaMemoryTypeDevice);
    ASSERT_EQ(cudaPointerGetAttributes(&a, pinned), cudaSuccess);
    EXPECT_EQ(a.type, cudaMemoryTypeHost);
    EXPECT_EQ(a.hostPointer, pinned);
    ASSERT_EQ(cudaPointerGetAttributes(&a, &plain), cudaSuccess);
    EXPECT_EQ(a.type, cudaMemoryTypeUnregistered);
    EXPECT_EQ(cudaFree(pinned), cudaErrorInvalidValue) << "pinned memory is released with cudaFreeHost";
    EXPECT_EQ(cudaFreeHost(pinned), cudaSuccess);
    EXPECT_EQ(cudaFree(dev), cudaSuccess);
    // This clears the error left by the refused cudaFree so that later tests begin with no pending
    // error.
    cudaGetLastError();
}

// The CPU layer reports a single device with fixed figures, and asking for index 1 must fail.
TEST(Device, PropertiesDescribeThisMachine)
{
    int count = 0;
    ASSERT_EQ(cudaGetDeviceCount(&count), cudaSuccess);
    EXPECT_EQ(count, 1);
    cudaDeviceProp prop{};
    ASSERT_EQ(cudaGetDeviceProperties(&prop, 0), cudaSuccess);
    EXPECT_GT(std::strlen(prop.name), 0u);
    EXPECT_EQ(prop.major, 8);
    EXPECT_EQ(prop.minor, 0);
    EXPECT_EQ(prop.warpSize, 32);
    EXPECT_EQ(prop.maxThreadsPerBlock, 1024);
    EXPECT_EQ(prop.sharedMemPerBlock, 48u * 1024u);
    EXPECT_GE(prop.multiProcessorCount, 1);
    int ratio = 0;
    ASSERT_EQ(cudaDeviceGetAttribute(&ratio, cudaDevAttrSingleToDoublePrecisionPerfRatio, 0), cudaSuccess);
    EXPECT_GT(ratio, 0);
    EXPECT_EQ(cudaGetDeviceProperties(&prop, 1), cudaErrorInvalidDevice);
    cudaGetLastError();
}

}  // namespace
