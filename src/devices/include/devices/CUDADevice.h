#pragma once
// A GPU of the inventory: its CUDA properties, and on every refresh one NVML
// sample of memory use and utilisation appended to the rolling buffers.

#include <memory>

#include "devices/GenericDevice.h"
#include "devices/NvmlSession.h"
#include "platform/device.h"
#include "platform/nvml.h"

class Log;
namespace spdlog { class logger; }

class CUDADevice : public GenericDevice {
public:
    // `nvml` is the session shared by the device list; a device made on its own
    // opens its session on the first refresh.
    explicit CUDADevice(int id, std::shared_ptr<NvmlSession> nvml = nullptr);
    CUDADevice(int id, Log* log, std::shared_ptr<NvmlSession> nvml = nullptr);

    // Samples device `id`; a failed NVML reading adds no sample.
    void refresh() override;

    void log_properties();
    void log_properties(std::shared_ptr<spdlog::logger>& log);

    nvmlDevice_t device{};
    nvmlMemory_t memInfo{};
    nvmlUtilization_t util{};
    cudaDeviceProp prop{};
    Log* log = nullptr;
    int fpratio = 0;

private:
    std::shared_ptr<NvmlSession> nvml_;
};
