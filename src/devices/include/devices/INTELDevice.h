#pragma once
// A CPU package of the inventory: static facts from "/proc/cpuinfo", sysconf
// and sysinfo. It takes no samples.

#include <string>

#include "devices/GenericDevice.h"
#include "devices/cpuinfo.h"

struct cpuDeviceProp {
    int cores = 0;          // cores per package
    int threads = 0;        // online logical processors
    float frequency = 0.f;  // MHz
    float memory = 0.f;     // total RAM in GiB
    char name[256] = {};
};

class INTELDevice : public GenericDevice {
public:
    INTELDevice(int id, const char* name, const std::string& cpuinfo_path = default_cpuinfo_path);
    void refresh() override {}

    unsigned long long prevTotal = 0;
    unsigned long long prevIdle = 0;
    cpuDeviceProp prop;
};
