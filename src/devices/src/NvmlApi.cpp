#include "devices/NvmlApi.h"

// Builds the production table once, as a function-local static that C++ initialises a single time
// even with concurrent callers. Captureless lambdas convert to plain function pointers, and their
// order must follow the order of the struct's fields.
const NvmlApi& NvmlApi::system()
{
    static const NvmlApi api{
        [] { return nvmlInit_v2(); },
        [] { return nvmlShutdown(); },
        [](unsigned int index, nvmlDevice_t* device) { return nvmlDeviceGetHandleByIndex_v2(index, device); },
        [](nvmlDevice_t device, char* name, unsigned int length) { return nvmlDeviceGetName(device, name, length); },
        [](nvmlDevice_t device, nvmlMemory_t* memory) { return nvmlDeviceGetMemoryInfo(device, memory); },
        [](nvmlDevice_t device, nvmlUtilization_t* rates) { return nvmlDeviceGetUtilizationRates(device, rates); },
        [](nvmlDevice_t device, unsigned int* power) { return nvmlDeviceGetPowerUsage(device, power); },
        [](nvmlDevice_t device, nvmlTemperatureSensors_t sensor, unsigned int* temp) {
            return nvmlDeviceGetTemperature(device, sensor, temp);
        },
    };
    return api;
}
