/*
 * Reads a GPU's CUDA properties once at construction and samples its memory use and utilisation
 * through NVML on each refresh. The NVML session is either handed in by the device list or opened
 * on the first refresh and kept for later ones. A refresh records a sample only when every NVML
 * reading succeeds, so the device fields and the plot buffers always come from the same reading.
 */
#include "devices/CUDADevice.h"

#include <cstring>

CUDADevice::CUDADevice(int id, std::shared_ptr<NvmlSession> nvml) : nvml_(std::move(nvml))
{
    this->id = id;
    // A failed property query leaves an all-zero record, so the name copied below is empty.
    if (cudaGetDeviceProperties(&prop, id) != cudaSuccess) prop = cudaDeviceProp{};
    if (cudaDeviceGetAttribute(&fpratio, cudaDevAttrSingleToDoublePrecisionPerfRatio, id) != cudaSuccess)
        fpratio = 0;
    // strncpy does not terminate a source that fills the buffer, so the last byte is set by hand.
    std::strncpy(name, prop.name, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
}

CUDADevice::CUDADevice(int id, Log* log, std::shared_ptr<NvmlSession> nvml) : CUDADevice(id, std::move(nvml))
{
    this->log = log;
    log_properties();
}

void CUDADevice::refresh()
{
    // A session that failed to initialise stays in place, and every later refresh returns at the
    // next check.
    if (!nvml_) nvml_ = std::make_shared<NvmlSession>();
    if (!nvml_->ok()) return;

    const NvmlApi& nvml = nvml_->api();
    nvmlDevice_t handle{};
    nvmlMemory_t memory{};
    nvmlUtilization_t rates{};
    if (nvml.getHandleByIndex(static_cast<unsigned int>(id), &handle) != NVML_SUCCESS) return;
    if (nvml.getMemoryInfo(handle, &memory) != NVML_SUCCESS) return;
    if (nvml.getUtilizationRates(handle, &rates) != NVML_SUCCESS) return;
    // Guards the division below; for example, 2 GiB used of 8 GiB total gives a 25 % sample.
    if (memory.total == 0) return;

    // The fields change only here, after every reading has succeeded.
    device = handle;
    memInfo = memory;
    util = rates;
    const float used_percent = static_cast<float>(memInfo.used) / static_cast<float>(memInfo.total) * 100.f;
    update_buffer(used_percent, static_cast<float>(util.gpu));
}
