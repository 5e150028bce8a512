#pragma once
// The NVML calls the device code makes, as a table of functions. Production
// code uses NvmlApi::system() (the NVML library, or the platform's stand-in);
// tests hand in their own table to script readings and failures.

#include "platform/nvml.h"

struct NvmlApi {
    nvmlReturn_t (*init)();
    nvmlReturn_t (*shutdown)();
    nvmlReturn_t (*getHandleByIndex)(unsigned int index, nvmlDevice_t* device);
    nvmlReturn_t (*getName)(nvmlDevice_t device, char* name, unsigned int length);
    nvmlReturn_t (*getMemoryInfo)(nvmlDevice_t device, nvmlMemory_t* memory);
    nvmlReturn_t (*getUtilizationRates)(nvmlDevice_t device, nvmlUtilization_t* utilization);
    nvmlReturn_t (*getPowerUsage)(nvmlDevice_t device, unsigned int* milliwatts);
    nvmlReturn_t (*getTemperature)(nvmlDevice_t device, nvmlTemperatureSensors_t sensor, unsigned int* celsius);

    static const NvmlApi& system();
};
