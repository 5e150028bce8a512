#pragma once
// Readers of the "/proc/cpuinfo" text of Linux. The path is a parameter so that
// tests can hand in their own file.

#include <string>
#include <vector>

inline constexpr const char* default_cpuinfo_path = "/proc/cpuinfo";

// One entry per CPU package, in order of appearance, holding the model name of
// the processor block that introduced it (empty if that block has none). A
// package is counted on every "physical id" line whose id differs from the
// previous such line. An unreadable file yields no packages.
std::vector<std::string> readCpuPackages(const std::string& path = default_cpuinfo_path);

// Static facts of the first processor block; fields stay 0 when absent.
struct CpuFacts {
    bool readable = false;
    int cores = 0;          // "cpu cores"
    float frequency = 0.f;  // "cpu MHz"
};
CpuFacts readCpuFacts(const std::string& path = default_cpuinfo_path);
