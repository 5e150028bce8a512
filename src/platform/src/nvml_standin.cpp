// NVML stand-in for machines without the library: one device, whose memory
// figures come from the device runtime, utilisation from the share of time spent
// in kernels (CPU layer), temperature from a readable thermal zone, and power
// reported as not supported.

#include "platform/nvml.h"

#if !defined(SOLVER_HAVE_NVML)

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/device.h"

// The one device record holds the busy and wall readings of the last utilisation query, so each
// query reports only the interval since the one before.
struct nvmlDevice_st {
    double last_busy = 0.0;
    double last_wall = 0.0;
};

namespace {

// The mutex guards the init count and the device's readings. Init and shutdown nest like a
// reference count, so queries succeed after N inits until N shutdowns.
std::mutex g_mutex;
int g_init_count = 0;
nvmlDevice_st g_device;

// The lock covers only the read, so a shutdown on another thread can follow at once.
bool initialised()
{
    std::lock_guard lock(g_mutex);
    return g_init_count > 0;
}

// The result is seconds on the steady clock, and only differences between readings are used.
double wall_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double busy_seconds()
{
#if defined(SOLVER_BACKEND_CUDA)
    // The CUDA backend has no kernel busy counter, and a negative value makes utilisation report
    // not supported.
    return -1.0;
#else
    return platform::cpu::kernel_busy_seconds();
#endif
}

}  // namespace

extern "C" {

nvmlReturn_t nvmlInit_v2(void)
{
    std::lock_guard lock(g_mutex);
    // Only the first init seeds the baseline, so nested inits keep the interval; after a full
    // shutdown, the next init seeds it again.
    if (g_init_count++ == 0) {
        g_device.last_busy = busy_seconds();
        g_device.last_wall = wall_seconds();
    }
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlShutdown(void)
{
    std::lock_guard lock(g_mutex);
    if (g_init_count == 0) return NVML_ERROR_UNINITIALIZED;
    --g_init_count;
    return NVML_SUCCESS;
}

const char* nvmlErrorString(nvmlReturn_t result)
{
    switch (result) {
    case NVML_SUCCESS: return "Success";
    case NVML_ERROR_UNINITIALIZED: return "Uninitialized";
    case NVML_ERROR_INVALID_ARGUMENT: return "Invalid Argument";
    case NVML_ERROR_NOT_SUPPORTED: return "Not Supported";
    case NVML_ERROR_NO_PERMISSION: return "Insufficient Permissions";
    case NVML_ERROR_NOT_FOUND: return "Not Found";
    case NVML_ERROR_INSUFFICIENT_SIZE: return "Insufficient Size";
    default: return "Unknown Error";
    }
}

nvmlReturn_t nvmlDeviceGetCount_v2(unsigned int* count)
{
    if (!initialised()) return NVML_ERROR_UNINITIALIZED;
    if (!count) return NVML_ERROR_INVALID_ARGUMENT;
    int n = 0;
    *count = cudaGetDeviceCount(&n) == cudaSuccess && n > 0 ? 1u : 0u;
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetHandleByIndex_v2(unsigned int index, nvmlDevice_t* device)
{
    if (!initialised()) return NVML_ERROR_UNINITIALIZED;
    if (!device) return NVML_ERROR_INVALID_ARGUMENT;
    int n = 0;
    // Only index 0 exists, and only while the runtime reports a device.
    if (cudaGetDeviceCount(&n) != cudaSuccess || n < 1 || index != 0) return NVML_ERROR_INVALID_ARGUMENT;
    *device = &g_device;
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetName(nvmlDevice_t device, char* name, unsigned int length)
{
    if (!initialised()) return NVML_ERROR_UNINITIALIZED;
    if (device != &g_device || !name) return NVML_ERROR_INVALID_ARGUMENT;
    cudaDeviceProp prop{};
    if (cudaGetDeviceProperties(&prop, 0) != cudaSuccess) return NVML_ERROR_UNKNOWN;
    const std::string full(prop.name);
    // The buffer must leave room for the terminating NUL, so a 10-character name needs a length of
    // at least 11.
    if (length <= full.size()) return NVML_ERROR_INSUFFICIENT_SIZE;
    std::snprintf(name, length, "%s", full.c_str());
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetMemoryInfo(nvmlDevice_t device, nvmlMemory_t* memory)
{
    if (!initialised()) return NVML_ERROR_UNINITIALIZED;
    if (device != &g_device || !memory) return NVML_ERROR_INVALID_ARGUMENT;
    size_t free = 0, total = 0;
    if (cudaMemGetInfo(&free, &total) != cudaSuccess) return NVML_ERROR_UNKNOWN;
    memory->total = total;
    memory->free = free;
    memory->used = total - free;
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetUtilizationRates(nvmlDevice_t device, nvmlUtilization_t* utilization)
{
    if (!initialised()) return NVML_ERROR_UNINITIALIZED;
    if (device != &g_device || !utilization) return NVML_ERROR_INVALID_ARGUMENT;
    // The share is the busy seconds gained divided by the wall seconds elapsed since the last
    // query, clamped to [0,1]. For example, 0.3 s busy over 0.5 s gives 0.6, which is reported as
    // 60. Busy time is read before the lock.
    const double busy = busy_seconds();
    if (busy < 0.0) return NVML_ERROR_NOT_SUPPORTED;
    std::lock_guard lock(g_mutex);
    const double wall = wall_seconds();
    const double span = wall - g_device.last_wall;
    double share = span > 0.0 ? (busy - g_device.last_busy) / span : 0.0;
    share = share < 0.0 ? 0.0 : (share > 1.0 ? 1.0 : share);
    // Each query moves the baseline, so callers polling from several places split the intervals
    // between them.
    g_device.last_busy = busy;
    g_device.last_wall = wall;
    utilization->gpu = static_cast<unsigned int>(share * 100.0 + 0.5);
    // No memory utilisation is measured, so it is always 0.
    utilization->memory = 0;
    return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetPowerUsage(nvmlDevice_t device, unsigned int* power)
{
    if (!initialised()) return NVML_ERROR_UNINITIALIZED;
    if (device != &g_device || !power) return NVML_ERROR_INVALID_ARGUMENT;
    return NVML_ERROR_NOT_SUPPORTED;
}

nvmlReturn_t nvmlDeviceGetTemperature(nvmlDevice_t device, nvmlTemperatureSensors_t sensorType, unsigned int* temp)
{
    if (!initialised()) return NVML_ERROR_UNINITIALIZED;
    if (device != &g_device || !temp || sensorType != NVML_TEMPERATURE_GPU) return NVML_ERROR_INVALID_ARGUMENT;
    // Zones 0 to 15 are tried in order and the first positive reading wins. Millidegrees are
    // rounded to the nearest degree, so 45500 becomes 46.
    for (int zone = 0; zone < 16; ++zone) {
        std::ifstream in("/sys/class/thermal/thermal_zone" + std::to_string(zone) + "/temp");
        long millidegrees = 0;
        if (in >> millidegrees && millidegrees > 0) {
            *temp = static_cast<unsigned int>((millidegrees + 500) / 1000);
            return NVML_SUCCESS;
        }
    }
    // No zone gave a positive reading.
    return NVML_ERROR_NOT_SUPPORTED;
}

}  // extern "C"

#endif
