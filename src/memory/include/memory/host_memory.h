#pragma once
// Free host memory as Linux reports it.

#include <cstdint>
#include <string>

// The "MemAvailable:" figure of a meminfo file in bytes; 0 when the file or
// the key is missing.
std::uint64_t availableHostMemory(const std::string& meminfo_path = "/proc/meminfo");
