// The device inventory: CPU packages from a cpuinfo file, the GPU entries, the
// NVML samples and the rolling sample buffers.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "devices/CUDADevice.h"
#include "devices/DeviceList.h"
#include "devices/INTELDevice.h"
#include "devices/NVENCHandler.h"
#include "config/Log.h"
#include "fake_nvml.h"
#include "temp_dir.h"

namespace {

// One processor block of a cpuinfo file.
std::string block(int processor, int physical_id, const std::string& model, const char* mhz = "2400.000",
                  int cores = 4)
{
    // Each block ends with a blank line, as in /proc/cpuinfo; the defaults give every block the
    // same speed and core count unless a test overrides them.
    return "processor\t: " + std::to_string(processor) + "\nvendor_id\t: GenuineIntel\nmodel name\t: " + model +
           "\ncpu MHz\t\t: " + mhz + "\nphysical id\t: " + std::to_string(physical_id) +
           "\ncpu cores\t: " + std::to_string(cores) + "\n\n";
}

class InventoryTest : public ::testing::Test {
protected:
    // FakeNvml's state is static, so each test starts from the reset defaults.
    void SetUp() override { FakeNvml::reset(); }
    std::string writeCpuinfo(const std::string& text)
    {
        const std::string path = dir.file("cpuinfo");
        // The temporary stream flushes and closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path) << text;
        return path;
    }
    TempDir dir;
};

TEST_F(InventoryTest, PackagesCountWheneverThePhysicalIdChanges)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> models;
    };
    // The second case shows that a package is counted each time the physical id differs from the
    // previous block's, not once per distinct id: 0 1 0 1 gives four. A block without a physical
    // id adds no package, and a physical id without a model name adds an empty name.
    const Case cases[] = {
        {"ids 0 0 1 1", block(0, 0, "A") + block(1, 0, "A") + block(2, 1, "B") + block(3, 1, "B"), {"A", "B"}},
        {"ids 0 1 0 1", block(0, 0, "A") + block(1, 1, "B") + block(2, 0, "C") + block(3, 1, "D"), {"A", "B", "C", "D"}},
        {"one package", block(0, 0, "Xeon  Gold @ 2.00GHz") + block(1, 0, "Xeon  Gold @ 2.00GHz"), {"Xeon  Gold @ 2.00GHz"}},
        {"no physical ids", "processor\t: 0\nmodel name\t: A\n\n", {}},
        {"empty file", "", {}},
        {"package block without model name", "processor\t: 0\nphysical id\t: 3\n\n", {""}},
        {"model name of 300 characters is cut to 255", block(0, 0, std::string(300, 'x')), {std::string(255, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readCpuPackages(writeCpuinfo(c.text)), c.models);
    }
    // A missing file gives an empty list, not an error.
    EXPECT_TRUE(readCpuPackages(dir.file("absent")).empty());
}

TEST_F(InventoryTest, ListHoldsTheGpusFirstThenOneEntryPerPackage)
{
    const std::string cpuinfo = writeCpuinfo(block(0, 0, "Model A", "2400.500", 6) + block(1, 1, "Model B"));
    DeviceList list(cpuinfo, FakeNvml::api());

    int gpus = 0;
    // The GPU count comes from this machine's CUDA runtime, so the test holds for any number of
    // GPUs, including none.
    ASSERT_EQ(cudaGetDeviceCount(&gpus), cudaSuccess);
    ASSERT_EQ(list.cuda_devices, gpus);
    ASSERT_EQ(list.count, gpus + 2);
    ASSERT_EQ(list.devices.size(), static_cast<std::size_t>(list.count));
    // Ids follow list positions: the GPUs take 0 to gpus-1 and the two packages take the next two.
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.devices[i]->id, i);

    for (int i = 0; i < gpus; ++i) {
        auto* gpu = dynamic_cast<CUDADevice*>(list.devices[i].get());
        ASSERT_NE(gpu, nullptr);
        cudaDeviceProp prop{};
        ASSERT_EQ(cudaGetDeviceProperties(&prop, i), cudaSuccess);
        EXPECT_STREQ(gpu->name, prop.name);
    }
    auto* first = dynamic_cast<INTELDevice*>(list.devices[gpus].get());
    auto* second = dynamic_cast<INTELDevice*>(list.devices[gpus + 1].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->name, "Model A");
    EXPECT_STREQ(second->name, "Model B");
    // The static facts come from the first processor block of the file.
    EXPECT_EQ(first->prop.cores, 6);
    // "2400.500" from Model A's block parses to 2400.5, and cores is the 6 given to that block.
    EXPECT_FLOAT_EQ(first->prop.frequency, 2400.5f);
    // The thread count comes from the system's online processors, not from the file.
    EXPECT_EQ(first->prop.threads, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(first->prop.memory, 0.f);
    // The upper bound catches a memory size left in bytes instead of GiB.
    EXPECT_LT(first->prop.memory, 1.0e5f) << "GiB, not bytes";
}

TEST_F(InventoryTest, UnreadableCpuinfoGivesNoCpuEntries)
{
    DeviceList list(dir.file("absent"), FakeNvml::api());
    // With no cpuinfo file, only the GPU entries remain.
    EXPECT_EQ(list.count, list.cuda_devices);
    // A CPU device built from an unreadable file has all its properties at zero but keeps the name
    // it was given.
    INTELDevice cpu(7, "named", dir.file("absent"));
    EXPECT_EQ(cpu.prop.cores, 0);
    EXPECT_EQ(cpu.prop.frequency, 0.f);
    EXPECT_EQ(cpu.prop.memory, 0.f);
    EXPECT_STREQ(cpu.name, "named");
}

TEST_F(InventoryTest, OneNvmlSessionPerListAndEachGpuSamplesItsOwnIndex)
{
    // 250 used of 1000 total gives the 25 percent checked below; the GPU utilisation rate is 40.
    FakeNvml::memory = {1000, 750, 250};
    FakeNvml::rates = {40, 0};
    {
        DeviceList list(dir.file("absent"), FakeNvml::api());
        // The test owns a second session beside the one the list creates, so two initialisations
        // are expected.
        auto session = std::make_shared<NvmlSession>(FakeNvml::api());
        CUDADevice second(1, session);
        for (int i = 0; i < 3; ++i) {
            for (auto& device : list.devices) device->refresh();
            second.refresh();
        }
        EXPECT_EQ(FakeNvml::inits, 2) << "the list's session and the test's";
        // Three good refreshes advance the index from 0 to 3, and the third sample sits at
        // position 3.
        EXPECT_EQ(second.data.index, 3);
        EXPECT_FLOAT_EQ(second.data.memory[3], 25.f);
        EXPECT_FLOAT_EQ(second.data.util[3], 40.f);
        // sampled records which handle index each memory reading used, so three readings by second
        // must have asked for index 1.
        EXPECT_EQ(std::count(FakeNvml::sampled.begin(), FakeNvml::sampled.end(), 1u), 3);
        EXPECT_EQ(std::count(FakeNvml::sampled.begin(), FakeNvml::sampled.end(), 0u), 3 * list.cuda_devices);
    }
    // Leaving the scope destroys the list and the last reference to the test's session; each must
    // have shut NVML down once.
    EXPECT_EQ(FakeNvml::shutdowns, FakeNvml::inits);
}

TEST_F(InventoryTest, FailedReadingsAddNoSample)
{
    auto session = std::make_shared<NvmlSession>(FakeNvml::api());
    CUDADevice gpu(0, session);
    FakeNvml::memory = {1000, 500, 500};
    gpu.refresh();
    // One good reading moves the index to 1; the next three refreshes each fail in a different way
    // and must leave it there.
    ASSERT_EQ(gpu.data.index, 1);

    FakeNvml::memory_result = NVML_ERROR_UNKNOWN;
    gpu.refresh();
    FakeNvml::memory_result = NVML_SUCCESS;
    FakeNvml::util_result = NVML_ERROR_NOT_SUPPORTED;
    gpu.refresh();
    FakeNvml::util_result = NVML_SUCCESS;
    FakeNvml::memory = {0, 0, 0};  // no total: no percentage
    gpu.refresh();
    EXPECT_EQ(gpu.data.index, 1);

    FakeNvml::init_result = NVML_ERROR_UNKNOWN;
    // The session's initialisation fails, so refresh reads nothing and the index stays at 0.
    CUDADevice without_nvml(0, std::make_shared<NvmlSession>(FakeNvml::api()));
    without_nvml.refresh();
    EXPECT_EQ(without_nvml.data.index, 0);
}

TEST_F(InventoryTest, RollingBufferKeepsTheLastHundredSamples)
{
    // The counts cover a buffer partly filled, one short of full, exactly full, and well past
    // full.
    for (int n : {3, 99, 100, 150}) {
        SCOPED_TRACE(n);
        auto session = std::make_shared<NvmlSession>(FakeNvml::api());
        CUDADevice gpu(0, session);
        EXPECT_EQ(gpu.data.size, 100);
        for (int k = 1; k <= n; ++k) {
            // used is 10*(k%100) of 1000, so the memory percentage is k%100; for k = 137 it is 37.
            FakeNvml::memory = {1000, 1000u - 10u * (k % 100), 10u * (k % 100)};  // k % 100 percent
            FakeNvml::rates = {static_cast<unsigned int>(k), 0};
            gpu.refresh();
        }
        // The index stops at 99, the last position, once 99 samples are in.
        ASSERT_EQ(gpu.data.index, std::min(n, 99));
        for (int p = 0; p < 100; ++p) {
            // Before the buffer fills, sample k sits at position k and the rest
            // is zero; afterwards the oldest kept sample is at position 0.
            const int k = n < 100 ? p : n - 99 + p;
            // For n = 150, position 0 holds sample 51 and position 99 holds sample 150; for n = 3,
            // positions 1 to 3 hold samples 1 to 3 and position 0 stays zero.
            const bool written = n >= 100 || (p >= 1 && p <= n);
            EXPECT_FLOAT_EQ(gpu.data.util[p], written ? static_cast<float>(k) : 0.f) << p;
            EXPECT_NEAR(gpu.data.memory[p], written ? static_cast<float>(k % 100) : 0.f, 1e-4f) << p;
        }
    }
}

TEST_F(InventoryTest, GpuWithALogWritesItsPropertyTable)
{
    Log log(dir.file("devices.log"), "devices_test");
    // Passing a Log makes the constructor write the property table; the flush makes the buffered
    // lines reach the file before it is read.
    CUDADevice gpu(0, &log);
    log.logger->flush();
    const std::string text = readText(dir.file("devices.log"));
    EXPECT_NE(text.find("GPU Properties"), std::string::npos) << text;
    EXPECT_NE(text.find(gpu.name), std::string::npos) << text;
    EXPECT_NE(text.find("FP32:FP64"), std::string::npos) << text;
}

TEST(InventoryOnThisMachine, ListsThePackagesOfProcCpuinfoAndSamplesTheGpu)
{
    DeviceList list;
    // Default construction reads /proc/cpuinfo and the real NVML, so the expected count uses the
    // same package reader on the same file.
    EXPECT_EQ(list.count, list.cuda_devices + static_cast<int>(readCpuPackages("/proc/cpuinfo").size()));
    for (auto& device : list.devices) device->refresh();
    if (list.cuda_devices > 0) {
        // One refresh of the first GPU must give one sample, at position 1, as a percentage
        // between 0 and 100.
        EXPECT_EQ(list.devices[0]->data.index, 1) << "the NVML of this machine gave one sample";
        EXPECT_GE(list.devices[0]->data.memory[1], 0.f);
        EXPECT_LE(list.devices[0]->data.memory[1], 100.f);
    }
}

TEST(NVENCHandler, KeepsItsFrameSizeAndBindsNothing)
{
    NVENCHandler handler(dim3{640, 480, 1});
    int resource = 0;
    // bind is given an arbitrary resource pointer; only the frame size kept from construction is
    // checked.
    handler.bind(&resource);
    EXPECT_EQ(handler.frame_size.x, 640u);
    EXPECT_EQ(handler.frame_size.y, 480u);
}

}  // namespace
