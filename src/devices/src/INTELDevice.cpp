/*
 * Fills the static facts of a CPU package from the online processor count, the cpuinfo text and
 * the kernel's memory total.
 */
#include "devices/INTELDevice.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstring>

INTELDevice::INTELDevice(int id, const char* name, const std::string& cpuinfo_path)
{
    this->id = id;
    if (name) {
        std::strncpy(this->name, name, sizeof(this->name) - 1);
        this->name[sizeof(this->name) - 1] = '\0';
    }
    // This is set even when the cpuinfo file cannot be read.
    prop.threads = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));

    const CpuFacts facts = readCpuFacts(cpuinfo_path);
    // An unreadable file leaves the frequency, the core count and the memory at 0.
    if (!facts.readable) return;
    prop.frequency = facts.frequency;
    prop.cores = facts.cores;

    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        // totalram counts units of mem_unit bytes.
        const double bytes = static_cast<double>(info.totalram) * static_cast<double>(info.mem_unit);
        // For example, 16777216 units of 1024 bytes come to 16 GiB.
        prop.memory = static_cast<float>(bytes / 1024.0 / 1024.0 / 1024.0);
    }
}
