// The fully double-buffered memory manager: array sizes, the buffers of each
// memory mode, the population swap as the GPU sees it, its memory log and the
// clean-up after a failed allocation.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>
#include <type_traits>

#include "memory/MemoryManager.h"
#include "memory/allocateBuffer.h"
#include "memory/host_memory.h"
#include "platform/cpu/runtime_api.h"
#include "settings_fixture.h"
#include "temp_dir.h"

namespace {

// Runs each test for float and double. T4 is the matching four-wide element. block is the scalar
// count that the array lengths are rounded up to, 16 for float and 32 for double. Each test gets a
// fresh temporary folder, and the loaded settings write MemoryLog.log into that folder.
template <typename T>
class MemoryManagerTest : public ::testing::Test {
protected:
    using T4 = std::conditional_t<std::is_same_v<T, float>, float4, double4>;
    using Manager = MemoryManager<T, T4>;
    static constexpr std::uint64_t block = std::is_same_v<T, float> ? 16 : 32;

    TempDir dir;
    std::shared_ptr<SettingsConfig> settings = loadTestSettings(dir.prefix(), 2);
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MemoryManagerTest, Precisions);

TYPED_TEST(MemoryManagerTest, ArraysHoldEveryScalarOfTheLatticeInWholeBlocks)
{
    struct Case {
        unsigned int x, y;
        int n_fields, n_dist;
    };
    const Case cases[] = {{3, 5, 4, 14}, {8, 8, 4, 14}, {100, 1, 4, 14}, {7, 3, 1, 1}, {1024, 1, 4, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        this->settings->n_fields = c.n_fields;
        this->settings->n_dist = c.n_dist;
        typename TestFixture::Manager manager(dim3{c.x, c.y, 1}, this->settings);

        const std::uint64_t cells = std::uint64_t{c.x} * c.y;
        for (const auto& [elements, per_cell] : {std::pair{manager.field_size, c.n_fields},
                                                 std::pair{manager.dist_size, c.n_dist}}) {
            // field_size and dist_size count T4 elements, so each holds four scalars. With 3 × 5
            // cells and 4 fields, 60 scalars round up to 64, which is 16 elements for either
            // precision. With 14 populations, 210 scalars round up to 224, because 224 is a
            // multiple of both 16 and 32.
            const std::uint64_t scalars = elements * 4;
            EXPECT_GE(scalars, cells * per_cell);
            EXPECT_LT(scalars, cells * per_cell + TestFixture::block);
            EXPECT_EQ(scalars % TestFixture::block, 0u);
        }
        // The device records hold bytes, the element count times sizeof(T4), as allocateBuffer
        // records them.
        EXPECT_EQ(manager.DeviceFields.size, manager.field_size * sizeof(typename TestFixture::T4));
        EXPECT_EQ(manager.DeviceDistBuffer.size, manager.dist_size * sizeof(typename TestFixture::T4));
    }
}

TYPED_TEST(MemoryManagerTest, EachModeMakesItsBuffers)
{
    struct Case {
        initMode mode;
        bool host_fields, host_dist, device, record;
    };
    // Device mode makes host fields, the four device arrays and the device record. Host mode makes
    // only the two host arrays. Shared mode makes all of them, and Experimental makes none. The
    // accessors return the field pointers even when those are null, and every mode ends
    // initialized and loaded.
    const Case cases[] = {
        {Device, true, false, true, true},
        {Host, true, true, false, false},
        {Shared, true, true, true, true},
        {Experimental, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        this->settings->mode = c.mode;
        typename TestFixture::Manager m(dim3{16, 4, 1}, this->settings);
        EXPECT_EQ(m.HostFields.data != nullptr, c.host_fields);
        EXPECT_EQ(m.HostDist.data != nullptr, c.host_dist);
        for (auto* buffer : {&m.DeviceFields, &m.DeviceFieldBuffer, &m.DeviceDist, &m.DeviceDistBuffer})
            EXPECT_EQ(buffer->data != nullptr, c.device);
        EXPECT_EQ(m.getDevicePointer() != nullptr, c.record);
        EXPECT_EQ(m.getDeviceFieldData(), m.DeviceFields.data);
        EXPECT_EQ(m.getHostFieldData(), m.HostFields.data);
        EXPECT_TRUE(m.initialized);
        EXPECT_TRUE(m.loaded);
    }
}

TYPED_TEST(MemoryManagerTest, SwapExchangesThePopulationsOnTheGpuAndTwoSwapsRestoreThem)
{
    using T4 = typename TestFixture::T4;
    typename TestFixture::Manager m(dim3{16, 4, 1}, this->settings);
    // Copies the Variables record that the kernels read back from the device, so the checks see
    // the pointers as the GPU sees them and not the manager's host copies.
    const auto onGpu = [&] {
        Variables<T4, T4> record;
        EXPECT_EQ(cudaMemcpy(&record, m.getDevicePointer(), sizeof(record), cudaMemcpyDeviceToHost), cudaSuccess);
        return record;
    };

    Variables<T4, T4> record = onGpu();
    EXPECT_EQ(record.dist.data, m.DeviceDist.data);
    EXPECT_EQ(record.distBuffer.data, m.DeviceDistBuffer.data);
    EXPECT_EQ(record.fields.data, m.DeviceFields.data);
    EXPECT_EQ(record.fieldBuffer.data, m.DeviceFieldBuffer.data);

    // swapBuffers exchanges the two population pointers inside the device record. The checks after
    // swapDevicePointers and a second swapBuffers expect dist, distBuffer and fields to point at
    // DeviceDist, DeviceDistBuffer and DeviceFields again.
    m.swapBuffers();
    record = onGpu();
    EXPECT_EQ(record.dist.data, m.DeviceDistBuffer.data);
    EXPECT_EQ(record.distBuffer.data, m.DeviceDist.data);

    m.swapDevicePointers();  // no field exchange in this scheme
    m.swapBuffers();
    record = onGpu();
    EXPECT_EQ(record.dist.data, m.DeviceDist.data);
    EXPECT_EQ(record.distBuffer.data, m.DeviceDistBuffer.data);
    EXPECT_EQ(record.fields.data, m.DeviceFields.data);
}

TYPED_TEST(MemoryManagerTest, QuietBelowLoggingLevelThree)
{
    typename TestFixture::Manager m(dim3{16, 4, 1}, this->settings);
    // The test settings log below level 3, so the log file text must be empty.
    EXPECT_EQ(readText(this->dir.file("MemoryLog.log")), "");
}

TYPED_TEST(MemoryManagerTest, LogsMemoryTablesAndBufferKindsAtLevelThree)
{
    this->settings->logging_level = 3;
    this->settings->n_fields = 4;
    this->settings->n_dist = 14;
    typename TestFixture::Manager m(dim3{1024, 16, 1}, this->settings);
    const std::string log = readText(this->dir.file("MemoryLog.log"));

    // The 65-dash separator matches the width in which the table titles are centred.
    const std::string separator(65, '-');
    // The requested total counts the fields once and the populations twice, for the array and its
    // buffer. With float, 1024 × 16 cells give 16384 field elements and 57344 population elements,
    // which is 131072 elements of 16 bytes, 2 MiB, printed as 0.00195 GB.
    const auto requested = static_cast<double>(m.field_size + 2 * m.dist_size) * sizeof(typename TestFixture::T4) /
                           (1024.0 * 1024.0 * 1024.0);
    // HostFields appears as Unregistered, the name the runtime gives to HostGeneric memory.
    const std::string expected_rows[] = {
        fmt::format("{:^65}\n{}\n", "Available memory", separator),
        fmt::format("{:^65}\n{}\n| {:<30} | {:>35.5f} GB|\n| {:<30} | {:>35.5f} GB|\n{}\n", "Requested memory", separator,
                    "RAM", requested, "DRAM", requested, separator),
        "MemoryManager started\nUtilizing 0.000000 Mb\nUtilizing 0.000000 Mb\n",
        fmt::format("{:^65}\n{}\n", "Allocations", separator),
        fmt::format("| {:<30} | {:>35} |\n", "DeviceFields", "Device"),
        fmt::format("| {:<30} | {:>35} |\n", "DeviceFieldBuffer", "Device"),
        fmt::format("| {:<30} | {:>35} |\n", "DeviceDist", "Device"),
        fmt::format("| {:<30} | {:>35} |\n", "HostFields", "Unregistered"),
    };
    for (const std::string& row : expected_rows) EXPECT_NE(log.find(row), std::string::npos) << row << "\nin\n" << log;
    // The test leaves the mode at its setting, and the message expects that to be Device mode, so
    // HostDist must not be allocated or logged.
    EXPECT_EQ(log.find("HostDist"), std::string::npos) << "no host populations in Device mode";
}

TYPED_TEST(MemoryManagerTest, FailedAllocationReleasesWhatWasMadeAndLogsTheReason)
{
    struct Case {
        const char* what;
        int host_fields_type;
        int inject;
        const char* reason;
        const char* array;  // the array the raised error names
    };
    // An injected failure stops the first device buffer, DeviceFields. In the other two cases,
    // buffer_types[0] is expected to make HostFields fail after device buffers already exist. The
    // array name in the error shows which allocation stopped construction.
    const Case cases[] = {
        {"first device buffer", HostGeneric, 1, "cudaErrorMemoryAllocation", "DeviceFields of "},
        {"host fields after two device buffers", DeviceAsync, 0, "CudaMallocAsync not implemented", "HostFields of "},
        {"unknown memory type", 9, 0, "Unknown memory type 9", "HostFields of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->settings->buffer_types[0] = static_cast<memoryType>(c.host_fields_type);
        // live_bytes is read before construction so the check below can show that every buffer
        // made before the failure was released.
        const std::size_t live = platform::cpu::live_bytes();
        platform::cpu::inject_allocation_failures(c.inject);
        try {
            typename TestFixture::Manager m(dim3{16, 4, 1}, this->settings);
            ADD_FAILURE() << "construction succeeded";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(std::string("memory allocation failed. ") + c.reason, 0), 0u) << what;
            EXPECT_NE(what.find(c.array), std::string::npos) << what;
        }
        // Clears any injected failure that was not used, so later cases and tests allocate
        // normally.
        platform::cpu::inject_allocation_failures(0);
        EXPECT_EQ(platform::cpu::live_bytes(), live);
        EXPECT_NE(readText(this->dir.file("MemoryLog.log")).find(c.reason), std::string::npos);
    }
}

TYPED_TEST(MemoryManagerTest, SecondAllocatorRecordsBytesTalliesThemAndLogsOneRowEach)
{
    using T4 = typename TestFixture::T4;
    this->settings->logging_level = 3;
    this->settings->mode = Experimental;  // the manager makes no buffers of its own
    typename TestFixture::Manager m(dim3{16, 4, 1}, this->settings);
    // per_gib is the number of T4 elements in one GiB, so 3 * per_gib / 2 asks for 1.5 GiB. The
    // log prints whole GiB, so that row shows 1.
    const std::uint64_t per_gib = (std::uint64_t{1} << 30) / sizeof(T4);

    struct Case {
        const char* what;
        memoryType type;
        std::uint64_t count;
        int inject;
        const char* error;  // null: the allocation succeeds
        const char* row;    // the runtime's answer in the log row, null: no row
        std::uint64_t gib;
    };
    const Case cases[] = {
        {"device", DevicePure, 1000, 0, nullptr, "no error", 0},
        {"pinned host", HostPinned, 10, 0, nullptr, "no error", 0},
        {"heap", HostGeneric, 7, 0, nullptr, "no error", 0},
        {"device, 1.5 GiB refused", DevicePure, 3 * per_gib / 2, 1, "allocating memory failed.", "out of memory", 1},
        {"pinned host refused", HostPinned, 10, 1, "allocating memory failed.", "out of memory", 0},
        {"asynchronous", DeviceAsync, 10, 0, "CudaMallocAsync not implemented", nullptr, 0},
    };
    // Running totals of the bytes expected in alloc_stack_device (DevicePure) and alloc_stack_host
    // (every other type). Refused allocations add nothing to them.
    std::uint64_t host = 0, device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the text added after this point is compared, so each case must log exactly one row,
        // or none for the asynchronous refusal.
        const std::size_t log_before = readText(this->dir.file("MemoryLog.log")).size();
        Buffer<T4> buffer;
        buffer.type = c.type;
        platform::cpu::inject_allocation_failures(c.inject);
        try {
            m._alloc(buffer, c.count);
            EXPECT_EQ(c.error, nullptr) << "allocation succeeded";
            EXPECT_NE(buffer.data, nullptr);
            EXPECT_EQ(buffer.size, c.count * sizeof(T4));  // bytes, as every record holds
            (c.type == DevicePure ? device : host) += c.count * sizeof(T4);
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
            EXPECT_EQ(buffer.data, nullptr);
        }
        platform::cpu::inject_allocation_failures(0);
        EXPECT_EQ(m.alloc_stack_host, host);
        EXPECT_EQ(m.alloc_stack_device, device);
        const std::string added = readText(this->dir.file("MemoryLog.log")).substr(log_before);
        EXPECT_EQ(added, c.row ? fmt::format("| {:<30} | {:>35d} GB|\n", c.row, c.gib) : "");
        releaseBuffer(buffer);
    }
}

TEST(HostMemory, AvailableMemoryComesFromMemAvailable)
{
    TempDir dir;
    struct Case {
        const char* text;
        std::uint64_t bytes;
    };
    // Only the MemAvailable line counts, and its kB value is multiplied by 1024, so 2048 kB gives
    // 2097152 bytes. MemFree is ignored. If the line is missing, the text is empty or the file is
    // absent, the result is 0.
    const Case cases[] = {
        {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    2048 kB\n", 2048ull * 1024},
        {"HugePages_Total:       0\nMemAvailable:    7 kB\n", 7ull * 1024},
        {"MemTotal:       16000000 kB\nMemFree:  100 kB\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.file("meminfo")) << c.text;
        EXPECT_EQ(availableHostMemory(dir.file("meminfo")), c.bytes) << c.text;
    }
    EXPECT_EQ(availableHostMemory(dir.file("absent")), 0u);
}

}  // namespace
