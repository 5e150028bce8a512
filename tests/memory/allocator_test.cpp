// The buffer allocator: byte sizes by element type, the refused memory types,
// allocation failures, and the memory kind the runtime reports per type.

#include <gtest/gtest.h>

#include <string>

#include "error_of.h"
#include "memory/BufferInfo.h"
#include "memory/allocateBuffer.h"
#include "platform/cpu/runtime_api.h"

namespace {

// Allocates count elements of T into a fresh record of the given memory type, checks that memory
// came back and the type was kept, and returns the recorded size. The size is copied out before
// releaseBuffer, so the result does not depend on what the release leaves in the record.
template <typename T>
std::uint64_t allocatedBytes(unsigned long long count, memoryType type)
{
    Buffer<T> buffer;
    buffer.type = type;
    allocateBuffer(count, buffer);
    EXPECT_NE(buffer.data, nullptr);
    EXPECT_EQ(buffer.type, type);
    const std::uint64_t bytes = buffer.size;
    releaseBuffer(buffer);
    return bytes;
}

TEST(AllocateBuffer, SizeIsInBytesForEveryElementTypeAndMemoryType)
{
    for (memoryType type : {HostPinned, HostGeneric, DevicePure}) {
        SCOPED_TRACE(static_cast<int>(type));
        // The size is in bytes, count times element width: 10 float4 of 16 bytes give 160, 10
        // double4 give 320, 10 int give 40, and 10 Vec2<float> are expected to take 80, for every
        // memory type alike.
        EXPECT_EQ(allocatedBytes<float4>(10, type), 160u);
        EXPECT_EQ(allocatedBytes<double4>(10, type), 320u);
        EXPECT_EQ(allocatedBytes<int>(10, type), 40u);
        EXPECT_EQ(allocatedBytes<Vec2<float>>(10, type), 80u);
    }
}

TEST(AllocateBuffer, RefusedTypesLeaveTheRecordUnchanged)
{
    struct Case {
        int type;
        std::string message;
    };
    // DeviceAsync is refused with its own message, and numbers outside the enum are refused naming
    // the number. The record is preset to a sentinel pointer and size 1234, so the checks below
    // show that a refusal writes neither field.
    const Case cases[] = {
        {DeviceAsync, "CudaMallocAsync not implemented"},
        {7, "Unknown memory type 7"},
        {-1, "Unknown memory type -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        float4 sentinel{};
        Buffer<float4> buffer;
        buffer.data = &sentinel;
        buffer.size = 1234;
        buffer.type = static_cast<memoryType>(c.type);
        EXPECT_EQ(errorOf([&] { allocateBuffer(10, buffer); }), c.message);
        EXPECT_EQ(buffer.data, &sentinel);
        EXPECT_EQ(buffer.size, 1234u);
    }
}

TEST(AllocateBuffer, RuntimeFailureIsReportedAsMemoryAllocationError)
{
    for (memoryType type : {HostPinned, DevicePure}) {
        SCOPED_TRACE(static_cast<int>(type));
        Buffer<double4> buffer;
        buffer.type = type;
        // One injected failure makes the next allocation fail. The record keeps data null, yet
        // already holds 8 × 32 = 256 bytes, and the runtime's last error stays at success.
        platform::cpu::inject_allocation_failures(1);
        EXPECT_EQ(errorOf([&] { allocateBuffer(8, buffer); }), "cudaErrorMemoryAllocation");
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, 256u);  // the requested size stays recorded
        EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the failure is reported by the exception alone";

        allocateBuffer(8, buffer);  // the next allocation succeeds again
        EXPECT_NE(buffer.data, nullptr);
        releaseBuffer(buffer);
    }
}

TEST(AllocateBuffer, ByteCountOverflowIsAnAllocationFailure)
{
    Buffer<double4> buffer;
    buffer.type = HostGeneric;
    // (2^64 − 1) / 8 elements of 32 bytes need about 2^66 bytes, which does not fit in 64 bits.
    // The product must be reported as a failed allocation and must not wrap to a small size.
    EXPECT_EQ(errorOf([&] { allocateBuffer(~0ull / 8, buffer); }), "cudaErrorMemoryAllocation");
    EXPECT_EQ(buffer.data, nullptr);
}

TEST(AllocateBuffer, ZeroElementsGiveAnEmptyRecord)
{
    for (memoryType type : {HostPinned, HostGeneric, DevicePure}) {
        Buffer<int> buffer;
        buffer.type = type;
        // Zero elements allocate nothing: for every type the record stays null with size 0, so no
        // release follows.
        allocateBuffer(0, buffer);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, 0u);
    }
}

TEST(BufferInfo, NamesTheMemoryKindOfEachMemoryType)
{
    struct Case {
        memoryType type;
        int kind;
        const char* name;
    };
    // The runtime reports kind 2 for DevicePure, 1 for HostPinned and 0 for HostGeneric, and each
    // kind gets its own name.
    const Case cases[] = {
        {DevicePure, 2, "Device"},
        {HostGeneric, 0, "Unregistered"},
        {HostPinned, 1, "Host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer<float4> buffer;
        buffer.type = c.type;
        allocateBuffer(4, buffer);
        const BufferInfo info = getBufferInfo(buffer);
        EXPECT_EQ(static_cast<int>(info.attributes.type), c.kind);
        EXPECT_EQ(info.name, c.name);
        releaseBuffer(buffer);
    }
}

TEST(BufferInfo, KindWordsCoverEveryRuntimeValue)
{
    // Kinds 0 to 3 have names, and any other value above or below that range is Unknown.
    EXPECT_EQ(memoryKindName(0), "Unregistered");
    EXPECT_EQ(memoryKindName(1), "Host");
    EXPECT_EQ(memoryKindName(2), "Device");
    EXPECT_EQ(memoryKindName(3), "Managed");
    EXPECT_EQ(memoryKindName(4), "Unknown");
    EXPECT_EQ(memoryKindName(-1), "Unknown");
}

}  // namespace
