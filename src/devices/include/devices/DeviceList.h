#pragma once
// The machine's inventory for the compute and metrics panels: the CUDA devices
// first, then one entry per CPU package.

#include <memory>
#include <string>
#include <vector>

#include "devices/GenericDevice.h"
#include "devices/NvmlSession.h"
#include "devices/cpuinfo.h"

class DeviceList {
public:
    explicit DeviceList(const std::string& cpuinfo_path = default_cpuinfo_path,
                        const NvmlApi& nvml = NvmlApi::system());

    std::vector<std::unique_ptr<GenericDevice>> devices;
    int count = 0;
    int cuda_devices = 0;

private:
    // One NVML session serves every GPU entry of the list.
    std::shared_ptr<NvmlSession> nvml_;
};
