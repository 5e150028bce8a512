// The NVML stand-in: one device, memory figures that agree with the device
// runtime, and readings that are refused before initialisation.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/device.h"
#include "platform/nvml.h"

namespace {

// Order matters here: a handle lookup before nvmlInit_v2 fails, and only index 0 exists.
TEST(Nvml, OneDeviceWithTheRuntimesMemoryFigures)
{
    nvmlDevice_t dev = nullptr;
    EXPECT_EQ(nvmlDeviceGetHandleByIndex_v2(0, &dev), NVML_ERROR_UNINITIALIZED);
    ASSERT_EQ(nvmlInit_v2(), NVML_SUCCESS);
    ASSERT_EQ(nvmlDeviceGetHandleByIndex_v2(0, &dev), NVML_SUCCESS);
    nvmlDevice_t other = nullptr;
    EXPECT_EQ(nvmlDeviceGetHandleByIndex_v2(1, &other), NVML_ERROR_INVALID_ARGUMENT);

    char name[64] = {};
    ASSERT_EQ(nvmlDeviceGetName(dev, name, sizeof(name)), NVML_SUCCESS);
    cudaDeviceProp prop{};
    ASSERT_EQ(cudaGetDeviceProperties(&prop, 0), cudaSuccess);
    // The names are compared only up to the buffer length minus one, since the copied name has to
    // fit in 64 bytes with its terminator.
    EXPECT_EQ(std::strncmp(name, prop.name, sizeof(name) - 1), 0);

    nvmlMemory_t mem{};
    ASSERT_EQ(nvmlDeviceGetMemoryInfo(dev, &mem), NVML_SUCCESS);
    size_t free = 0, total = 0;
    ASSERT_EQ(cudaMemGetInfo(&free, &total), cudaSuccess);
    // The total must equal the runtime's total, and used plus free must add up to it.
    EXPECT_EQ(mem.total, total);
    EXPECT_EQ(mem.used + mem.free, mem.total);

    nvmlUtilization_t util{};
    ASSERT_EQ(nvmlDeviceGetUtilizationRates(dev, &util), NVML_SUCCESS);
    EXPECT_LE(util.gpu, 100u);
    unsigned power = 0;
    // Power reading is unsupported, while temperature may either succeed or be unsupported.
    EXPECT_EQ(nvmlDeviceGetPowerUsage(dev, &power), NVML_ERROR_NOT_SUPPORTED);
    unsigned temp = 0;
    const nvmlReturn_t t = nvmlDeviceGetTemperature(dev, NVML_TEMPERATURE_GPU, &temp);
    EXPECT_TRUE(t == NVML_SUCCESS || t == NVML_ERROR_NOT_SUPPORTED);

    // After shutdown, a second shutdown and any use of the handle obtained earlier are refused as
    // uninitialised.
    EXPECT_EQ(nvmlShutdown(), NVML_SUCCESS);
    EXPECT_EQ(nvmlShutdown(), NVML_ERROR_UNINITIALIZED);
    EXPECT_EQ(nvmlDeviceGetMemoryInfo(dev, &mem), NVML_ERROR_UNINITIALIZED);
}

}  // namespace
