// The staged memory manager: plane counts and sizes, cleared field buffers,
// the staging swaps of one step as the GPU sees them, and the boundary mask and
// normals it uploads.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "memory/BufferInfo.h"
#include "memory/CompressedMemoryManager.h"
#include "platform/cpu/runtime_api.h"
#include "settings_fixture.h"
#include "temp_dir.h"

namespace {

// Q is the velocity count of one population and K the number of staging planes per population. The
// manager holds 2 * Q population planes, with the second population starting at index Q as dist[Q]
// shows, and 2 * K staging planes.
constexpr int Q = 49;
constexpr int K = 8;

// Runs every test once in float and once in double; T4 is the matching four-wide vector, so one
// plane's byte size is its element count times 16 or 32.
template <typename T>
class StagedManagerTest : public ::testing::Test {
protected:
    using T4 = std::conditional_t<std::is_same_v<T, float>, float4, double4>;
    using Manager = CompressedMemoryManager<T, T4, Q, K>;
    using Record = SystemVariables<T4, Q, K>;

    StagedManagerTest()
    {
        // The temporary folder prefix is where the manager's memory table ends up: the first test
        // reads it back as memory.log from this folder.
        commands.settings = loadTestSettings(dir.prefix(), 0);
        // Only the path is set and no file is written, so a test without its own mask constructs
        // with no boundary file, the case the no-mask test checks.
        commands.boundary_file = dir.file("mask.bin");
        commands.boundary_normals = dir.file("normals.bin");
        // A mask is used only with its normals file: none in it unless a test writes some.
        writeBytes(commands.boundary_normals, {});
    }

    // Reads the record back from deviceVariablePointer, so the tests see the pointers a kernel
    // would get and not only the host mirror in deviceVariables. A failed copy is reported, but
    // the record is still returned, since gtest's ASSERT macros work only in functions returning
    // void.
    Record onGpu(Manager& m)
    {
        Record record;
        EXPECT_EQ(cudaMemcpy(&record, m.deviceVariablePointer, sizeof(Record), cudaMemcpyDeviceToHost), cudaSuccess);
        return record;
    }

    // count is in elements of W, not bytes, and must not exceed what the buffer holds; the copy
    // reads count * sizeof(W) bytes from buffer.data.
    template <typename W>
    std::vector<W> download(const Buffer<W>& buffer, std::size_t count)
    {
        std::vector<W> host(count);
        EXPECT_EQ(cudaMemcpy(host.data(), buffer.data, count * sizeof(W), cudaMemcpyDeviceToHost), cudaSuccess);
        return host;
    }

    TempDir dir;
    CommandBuffer commands;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StagedManagerTest, Precisions);

TYPED_TEST(StagedManagerTest, PlanesAndTableOfA1000By500Lattice)
{
    using T4 = typename TestFixture::T4;
    constexpr bool is_float = std::is_same_v<TypeParam, float>;
    // A plane holds the cells rounded down to whole blocks of 16 floats or 32
    // doubles, plus one more block.
    const std::int64_t plane = is_float ? (500000 / 16 + 1) * 4 : (500000 / 32 + 1) * 8;
    ASSERT_EQ(plane, is_float ? 125004 : 125008);

    typename TestFixture::Manager m(this->commands, dim3{1000, 500, 1});
    EXPECT_EQ(m.texture_size, 500000);
    EXPECT_EQ(m.texture_size4, plane);

    // 125004 * 16 = 2000064 bytes for float and 125008 * 32 = 4000256 for double, the size of
    // every population and staging plane.
    const std::uint64_t plane_bytes = plane * sizeof(T4);
    EXPECT_EQ(plane_bytes, is_float ? 2000064u : 4000256u);
    for (int i = 0; i < 2 * Q; ++i) {
        EXPECT_EQ(m.deviceVariables.dist[i].size, plane_bytes);
        EXPECT_EQ(m.hostVariables.dist[i].size, plane_bytes);
    }
    for (int j = 0; j < 2 * Q; ++j) {
        // distBuffer has 2 * Q slots, but only the first 2 * K hold planes; the others must stay
        // null.
        EXPECT_EQ(m.deviceVariables.distBuffer[j].data != nullptr, j < 2 * K) << j;
        if (j < 2 * K) {
            EXPECT_EQ(m.deviceVariables.distBuffer[j].size, plane_bytes);
        }
    }
    EXPECT_EQ(m.deviceVariables.fields.size, 7 * plane_bytes);
    EXPECT_EQ(m.deviceVariables.fieldBuffer.size, 7 * plane_bytes);
    EXPECT_EQ(m.hostVariables.fields.size, 7 * plane_bytes);
    // One int per scalar slot, 4 * texture_size4, so the mask has the plane's padding too: 500016
    // words in float and 500032 in double for 500000 cells.
    EXPECT_EQ(m.deviceVariables.boundary_mask.size, 4 * plane * sizeof(int));
    EXPECT_EQ(m.deviceVariables.boundary_mask.size / sizeof(int), is_float ? 500016u : 500032u);

    // The table lists 98 population planes, 16 staging planes and the two field
    // buffers, then a total over all of them.
    const std::string log = readText(this->dir.file("memory.log"));
    // A row of the table for a device buffer of the given size in MiB, with the columns padded to
    // the widths of the border below.
    const auto row = [](double mib) { return fmt::format(" {:<28}  {:>6d}  {:>8d}  {:>14.1f} \n", "Device", 2, 0, mib); };
    const double plane_mib = plane_bytes / 1048576.0;
    // 98 population planes, 16 staging planes and two field buffers of seven planes each: 128
    // planes' worth in the total row.
    const double total_mib = (2 * Q + 2 * K + 2 * 7) * plane_mib;
    EXPECT_NE(log.find(row(total_mib)), std::string::npos) << log.substr(0, 400);
    // Counts every occurrence of the one-plane row. The field rows are seven planes each and the
    // total is larger, so only the 114 population and staging planes can match.
    std::size_t plane_rows = 0;
    for (std::size_t at = log.find(row(plane_mib)); at != std::string::npos; at = log.find(row(plane_mib), at + 1))
        ++plane_rows;
    EXPECT_EQ(plane_rows, static_cast<std::size_t>(2 * Q + 2 * K));
    const std::string border = fmt::format("+{}+{}+{}+{}+\n", std::string(30, '-'), std::string(8, '-'),
                                           std::string(10, '-'), std::string(16, '-'));
    // rfind at position 0 tests a prefix: the log must open with the border, the header and the
    // border again.
    EXPECT_EQ(log.rfind(border + "| Buffer Name                  | Type   | Device   | Size (Mb)      |\n" + border, 0),
              0u);
    for (const char* title : {"Distributions", "Buffers", "Fields", "Field Buffers"})
        EXPECT_NE(log.find(fmt::format("{:^67}\n", title)), std::string::npos) << title;
}

TYPED_TEST(StagedManagerTest, BothFieldBuffersStartCleared)
{
    // 37 x 11 = 407 cells is not a whole number of blocks. 407 / 16 = 25 gives 26 blocks of four,
    // 104 float4; 407 / 32 = 12 gives 13 blocks of eight, 104 double4. The padding past the last
    // cell is checked as well.
    typename TestFixture::Manager m(this->commands, dim3{37, 11, 1});
    const std::size_t scalars = 7 * 4 * m.texture_size4;
    for (auto* buffer : {&m.deviceVariables.fields, &m.deviceVariables.fieldBuffer}) {
        // A scalar view of the same memory, so download counts scalars and compares each value
        // with zero.
        Buffer<TypeParam> scalar_view{reinterpret_cast<TypeParam*>(buffer->data), buffer->size, buffer->type};
        const auto values = this->download(scalar_view, scalars);
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](TypeParam v) { return v == 0; }));
    }
}

TYPED_TEST(StagedManagerTest, OneStepOfSwapsCyclesTheStagingPlanes)
{
    typename TestFixture::Manager m(this->commands, dim3{20, 10, 1});
    auto& dv = m.deviceVariables;
    // Staging starts at velocity 1; velocity 0 is never staged.
    EXPECT_EQ(m.buffer_start, 1);

    std::set<void*> planes;
    for (int i = 0; i < 2 * Q; ++i) planes.insert(dv.dist[i].data);
    for (int j = 0; j < 2 * K; ++j) planes.insert(dv.distBuffer[j].data);
    // All 114 pointers must be distinct, or the set comparison after the swaps could not show that
    // none was lost or duplicated.
    ASSERT_EQ(planes.size(), static_cast<std::size_t>(2 * Q + 2 * K));
    void* const fields = dv.fields.data;
    void* const field_buffer = dv.fieldBuffer.data;
    void* const f0 = dv.dist[0].data;
    void* const g0 = dv.dist[Q].data;

    // Each swapBuffers exchanges the K planes from buffer_start, and the same K of the second
    // population at buffer_start + Q, with the staging planes, then advances buffer_start by K.
    // Six calls cover velocities 1 to 48.
    for (int start : {1, 9, 17, 25, 33, 41}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(m.buffer_start, start);
        // Pointers are captured before the swap, because the swap itself rewrites them.
        void* staged[2 * K];
        void* current[2 * K];
        for (int j = 0; j < K; ++j) {
            staged[j] = dv.distBuffer[j].data;
            staged[K + j] = dv.distBuffer[K + j].data;
            current[j] = dv.dist[start + j].data;
            current[K + j] = dv.dist[start + j + Q].data;
        }
        m.swapBuffers();
        // The device record must be uploaded again after each swap; the checks on gpu fail if only
        // the host mirror changed.
        const auto gpu = this->onGpu(m);
        for (int j = 0; j < K; ++j) {
            EXPECT_EQ(dv.dist[start + j].data, staged[j]);
            EXPECT_EQ(dv.dist[start + j + Q].data, staged[K + j]);
            EXPECT_EQ(dv.distBuffer[j].data, current[j]);
            EXPECT_EQ(dv.distBuffer[K + j].data, current[K + j]);
            EXPECT_EQ(gpu.dist[start + j].data, staged[j]);
            EXPECT_EQ(gpu.distBuffer[K + j].data, current[K + j]);
        }
    }
    // 1 + 6 * 8 = 49, one past the last velocity.
    EXPECT_EQ(m.buffer_start, 49);

    // Ends the step: buffer_start returns to 1 and the two field buffers trade places, on the host
    // and in the device record.
    m.swapDevicePointers();
    EXPECT_EQ(m.buffer_start, 1);
    EXPECT_EQ(dv.fields.data, field_buffer);
    EXPECT_EQ(dv.fieldBuffer.data, fields);
    EXPECT_EQ(this->onGpu(m).fields.data, field_buffer);

    std::set<void*> after;
    for (int i = 0; i < 2 * Q; ++i) after.insert(dv.dist[i].data);
    for (int j = 0; j < 2 * K; ++j) after.insert(dv.distBuffer[j].data);
    // The same set of pointers before and after shows that the swaps only permuted the planes.
    EXPECT_EQ(after, planes) << "no plane is lost or duplicated";
    EXPECT_EQ(dv.dist[0].data, f0) << "velocity 0 never moves";
    EXPECT_EQ(dv.dist[Q].data, g0);
}

TYPED_TEST(StagedManagerTest, TwoDevicePointerCallsCancel)
{
    typename TestFixture::Manager m(this->commands, dim3{20, 10, 1});
    void* const fields = m.deviceVariables.fields.data;
    // Moves buffer_start to 9, so the check below shows that getDevicePointer also returns staging
    // to velocity 1.
    m.swapBuffers();

    // Each call exchanges fields and fieldBuffer and returns the same record pointer, so an even
    // number of calls leaves the field buffers where they began.
    void* first = m.getDevicePointer();
    EXPECT_NE(m.deviceVariables.fields.data, fields) << "each call exchanges the field buffers";
    void* second = m.getDevicePointer();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, m.deviceVariablePointer);
    EXPECT_EQ(m.deviceVariables.fields.data, fields);
    EXPECT_EQ(m.buffer_start, 1);
    const auto gpu = this->onGpu(m);
    EXPECT_EQ(gpu.fields.data, fields);
    EXPECT_EQ(gpu.fieldBuffer.data, m.deviceVariables.fieldBuffer.data);
    EXPECT_EQ(m.getDeviceFieldData(), fields);
    EXPECT_EQ(m.getHostFieldData(), m.hostVariables.fields.data);
}

TYPED_TEST(StagedManagerTest, MaskAndNormalsReachTheGpuInLatticeOrder)
{
    // Bit 29 marks a wall word and its low bits select a normal: index 4 with too few normals is
    // refused in the failure cases below.
    const std::uint32_t wall0 = (1u << 29) | 0, wall1 = (1u << 29) | 1, solid = (1u << 29) | 0xFFFFFF;
    std::vector<std::uint8_t> bytes;
    // Header: 2 columns, 3 rows, then a zero word.
    appendWords(bytes, std::vector<std::int32_t>{2, 3, 0});
    // column x = 0 (y = 0, 1, 2), then column x = 1
    appendWords(bytes, std::vector<std::uint32_t>{0, wall0, solid, 0, wall1, 0});
    // The file is column by column, the GPU row by row at y * nx + x. Column 0 is (0, wall0,
    // solid) and column 1 is (0, wall1, 0). Row 0 becomes 0, 0, row 1 wall0, wall1 and row 2
    // solid, 0, as lattice_order lists.
    writeBytes(this->commands.boundary_file, bytes);
    bytes.clear();
    // Four floats make two normals, (0, 1) and (-1, 0.5), read as float in both precisions.
    appendWords(bytes, std::vector<float>{0.f, 1.f, -1.f, 0.5f});
    writeBytes(this->commands.boundary_normals, bytes);

    typename TestFixture::Manager m(this->commands, dim3{2, 3, 1});
    const auto mask = this->download(m.deviceVariables.boundary_mask, 4 * m.texture_size4);
    const std::vector<int> lattice_order{0, 0, static_cast<int>(wall0), static_cast<int>(wall1), static_cast<int>(solid), 0};
    EXPECT_EQ(std::vector<int>(mask.begin(), mask.begin() + 6), lattice_order);
    // Past the six cells, the mask's padding must read as ordinary cells.
    EXPECT_TRUE(std::all_of(mask.begin() + 6, mask.end(), [](int w) { return w == 0; }));

    ASSERT_EQ(m.deviceVariables.normals.size, 2 * sizeof(Vec2<float>));
    const auto normals = this->download(m.deviceVariables.normals, 2);
    EXPECT_EQ(normals[0].y, 1.f);
    EXPECT_EQ(normals[1].x, -1.f);
    EXPECT_EQ(normals[1].y, 0.5f);
    const auto gpu = this->onGpu(m);
    EXPECT_EQ(gpu.normals.data, m.deviceVariables.normals.data);
    EXPECT_EQ(gpu.boundary_mask.data, m.deviceVariables.boundary_mask.data);
}

TYPED_TEST(StagedManagerTest, DeviceBuffersPlacedInHostMemoryByTheSettings)
{
    // The settings word "Device" under memory.buffers.device reads as HostPinned.
    this->commands.settings->buffer_types[2] = HostPinned;
    this->commands.settings->buffer_types[3] = HostGeneric;
    std::vector<std::uint8_t> bytes;
    // A 1 x 2 lattice: with one column, file order and lattice order agree, so the words 5 and 6
    // land in cells 0 and 1.
    appendWords(bytes, std::vector<std::int32_t>{1, 2, 0, 5, 6});
    writeBytes(this->commands.boundary_file, bytes);

    typename TestFixture::Manager m(this->commands, dim3{1, 2, 1});
    EXPECT_EQ(getBufferInfo(m.deviceVariables.fields).name, "Host");
    EXPECT_EQ(getBufferInfo(m.deviceVariables.dist[3]).name, "Unregistered");
    // Read straight through the pointer without a copy. The word after the last cell is padding
    // and must be zero.
    EXPECT_EQ(m.deviceVariables.boundary_mask.data[0], 5);
    EXPECT_EQ(m.deviceVariables.boundary_mask.data[1], 6);
    EXPECT_EQ(m.deviceVariables.boundary_mask.data[2], 0);
    const auto* fields = reinterpret_cast<const TypeParam*>(m.deviceVariables.fieldBuffer.data);
    // The field buffer must be cleared wherever it is placed, all 7 * 4 * texture_size4 scalars.
    EXPECT_TRUE(std::all_of(fields, fields + 7 * 4 * m.texture_size4, [](TypeParam v) { return v == 0; }));
}

TYPED_TEST(StagedManagerTest, WithoutMaskFileEveryCellIsOrdinaryAndThereAreNoNormals)
{
    typename TestFixture::Manager m(this->commands, dim3{20, 10, 1});
    // With no mask file, every word, padding included, is zero, and no normals buffer is made
    // either here or in the device record.
    const auto mask = this->download(m.deviceVariables.boundary_mask, 4 * m.texture_size4);
    EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](int w) { return w == 0; }));
    EXPECT_EQ(m.deviceVariables.normals.data, nullptr);
    EXPECT_EQ(m.deviceVariables.normals.size, 0u);
    EXPECT_EQ(this->onGpu(m).normals.data, nullptr);
}

TYPED_TEST(StagedManagerTest, RefusedFilesAndFailedAllocationsLeaveNothingAllocated)
{
    struct Case {
        const char* what;
        // The header words come first, then the cells. A 2 x 3 lattice needs 6 cell words, which
        // is why three are "cut short".
        std::vector<std::int32_t> mask_words;  // header and cells, empty: no mask file
        // The count of allocations to fail; 0 injects no failure.
        int inject;
        // Written to buffer_types[0]; DeviceAsync makes construction throw in the last case.
        memoryType host_fields;
        const char* message;  // part of the exception text
    };
    const Case cases[] = {
        {"mask of another lattice", {3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, HostGeneric,
         "header gives 3 x 3 cells, the lattice has 2 x 3"},
        {"mask cut short", {2, 3, 0, 0, 0, 0}, 0, HostGeneric, "holds 3 of its 6 cell words"},
        {"wall index past the normals", {2, 3, 0, 0, (1 << 29) | 4, 0, 0, 0, 0}, 0, HostGeneric, "points to normal 4"},
        {"first allocation fails", {}, 1, HostGeneric, "cudaErrorMemoryAllocation: the lattice record of "},
        {"host fields after every plane", {}, 0, DeviceAsync, "CudaMallocAsync not implemented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's mask, so a case with no words really has no file.
        std::filesystem::remove(this->commands.boundary_file);
        if (!c.mask_words.empty()) {
            std::vector<std::uint8_t> bytes;
            appendWords(bytes, c.mask_words);
            writeBytes(this->commands.boundary_file, bytes);
        }
        this->commands.settings->buffer_types[0] = c.host_fields;
        // Bytes live before the construction; after the exception everything the manager allocated
        // must be released again.
        const std::size_t live = platform::cpu::live_bytes();
        platform::cpu::inject_allocation_failures(c.inject);
        try {
            // Construction must throw; reaching the next line is itself a failure.
            typename TestFixture::Manager m(this->commands, dim3{2, 3, 1});
            ADD_FAILURE() << "construction succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            if (!c.mask_words.empty()) {
                // Errors about the mask must name its path.
                EXPECT_NE(std::string(e.what()).find(this->commands.boundary_file), std::string::npos) << e.what();
            }
        }
        // Injection is turned off before the byte count is compared, so it does not reach the next
        // case.
        platform::cpu::inject_allocation_failures(0);
        EXPECT_EQ(platform::cpu::live_bytes(), live);
    }
}

// A lattice larger than the free device memory is refused before any of its
// arrays exists, naming its size. Allocated plane by plane, the CPU layer
// would first fill every plane that fits, minutes for a lattice of gigabytes.
TYPED_TEST(StagedManagerTest, LatticeBeyondTheFreeMemoryIsRefusedBeforeAnyAllocation)
{
    using T4 = typename TestFixture::T4;
    constexpr bool is_float = std::is_same_v<TypeParam, float>;
    // 65536 / 16 = 4096, plus one is 4097 blocks, 16388 float4; 65536 / 32 = 2048, plus one is
    // 2049 blocks, 16392 double4.
    const std::uint64_t plane = is_float ? (65536 / 16 + 1) * 4 : (65536 / 32 + 1) * 8;  // 256 x 256 cells
    const std::size_t live = platform::cpu::live_bytes();
    // Room for about half of the 114 population planes.
    platform::cpu::limit_memory_budget(live + 57 * plane * sizeof(T4));
    // If construction succeeds, message stays empty and the prefix check below fails.
    std::string message;
    try {
        typename TestFixture::Manager m(this->commands, dim3{256, 256, 1});
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // The budget is reset before any expectation runs, so it does not outlive this test even when
    // one fails.
    platform::cpu::limit_memory_budget(0);
    EXPECT_EQ(message.rfind("cudaErrorMemoryAllocation: the 256 x 256 lattice needs ", 0), 0u) << message;
    // The largest single buffer is one field buffer of seven planes: 7 * 16388 * 16 = 1835456
    // bytes in float and 7 * 16392 * 32 = 3671808 in double.
    EXPECT_NE(message.find(fmt::format("the largest {} bytes", 7 * plane * sizeof(T4))), std::string::npos)
        << message;
    EXPECT_NE(message.find("nothing was allocated"), std::string::npos) << message;
    EXPECT_EQ(platform::cpu::live_bytes(), live);
}

TYPED_TEST(StagedManagerTest, BoundaryPathsAreCheckedBeforeAnyAllocation)
{
    std::filesystem::remove(this->commands.boundary_file);
    // A directory at the mask path. The manager must refuse it by path before it opens or
    // allocates anything.
    std::filesystem::create_directory(this->commands.boundary_file);  // a folder where the mask should be
    const std::size_t live = platform::cpu::live_bytes();
    // Had any allocation come first, it would fail and report itself instead.
    platform::cpu::inject_allocation_failures(1);
    try {
        typename TestFixture::Manager m(this->commands, dim3{2, 3, 1});
        ADD_FAILURE() << "construction succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("' is a folder, not a file"), std::string::npos) << e.what();
    }
    platform::cpu::inject_allocation_failures(0);
    EXPECT_EQ(platform::cpu::live_bytes(), live);
}

}  // namespace

namespace {

TEST(StagedManagerFromCase, TakesTheLatticeOfTheLoadedCase)
{
    TempDir dir;
    CommandBuffer commands;
    commands.settings = loadTestSettings(dir.prefix(), 0);
    auto logger = make_file_logger("rl", dir.file("Runtime.log"), true);
    // The lattice size comes from the loaded case, through commands.config.
    commands.config = std::make_shared<Config>(commands.settings, std::string(CASE_FIXTURE), logger);
    // Neither file exists, so the case runs with no mask and no normals.
    commands.boundary_file = dir.file("absent_mask.bin");
    commands.boundary_normals = dir.file("absent_normals.bin");
    const dim3 sim = commands.config->dims.sim;
    // At least two cells, so a manager that ignored the case's size would not pass by chance.
    ASSERT_GT(sim.x * sim.y, 1u);

    // No dimensions are given: the manager takes them from commands.config->dims.sim.
    CompressedMemoryManager<float, float4, Q, K> m(commands);
    EXPECT_EQ(m.texture_size, static_cast<std::int64_t>(sim.x) * sim.y * sim.z);
    EXPECT_EQ(m.deviceVariables.dist[0].size, static_cast<std::uint64_t>(m.texture_size4) * sizeof(float4));
}

}  // namespace
