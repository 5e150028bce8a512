/*
 * Builds the inventory in one pass: one entry per CUDA device, with ids from 0, then one entry per
 * CPU package.
 */
#include "devices/DeviceList.h"

#include "devices/CUDADevice.h"
#include "devices/INTELDevice.h"
#include "platform/device.h"

DeviceList::DeviceList(const std::string& cpuinfo_path, const NvmlApi& nvml)
{
    const std::vector<std::string> packages = readCpuPackages(cpuinfo_path);

    int gpus = 0;
    if (cudaGetDeviceCount(&gpus) != cudaSuccess || gpus < 0) {
        gpus = 0;
        // Reading the last error clears it, so later CUDA checks do not report the failed count.
        cudaGetLastError();  // a machine without GPUs is no error of the run
    }
    cuda_devices = gpus;
    count = cuda_devices + static_cast<int>(packages.size());
    devices.reserve(static_cast<size_t>(count));

    // The NVML session is opened only when there is a GPU to share it.
    if (cuda_devices > 0) nvml_ = std::make_shared<NvmlSession>(nvml);
    for (int i = 0; i < cuda_devices; ++i) devices.push_back(std::make_unique<CUDADevice>(i, nvml_));
    // CPU package ids continue after the GPU ids; with 2 GPUs and 2 packages they are 2 and 3.
    for (size_t p = 0; p < packages.size(); ++p)
        devices.push_back(std::make_unique<INTELDevice>(cuda_devices + static_cast<int>(p), packages[p].c_str(), cpuinfo_path));
}
