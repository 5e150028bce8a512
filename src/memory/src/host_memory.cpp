/*
 * Reads the MemAvailable line of a meminfo-format file and returns it in bytes, or 0 when the file
 * or line is missing.
 */
#include "memory/host_memory.h"

#include <fstream>
#include <sstream>

std::uint64_t availableHostMemory(const std::string& meminfo_path)
{
    std::ifstream in(meminfo_path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kib = 0;
        // Example: "MemAvailable: 8000000 kB" gives 8192000000 bytes. A line without a word
        // followed by a number fails extraction and is skipped.
        if (fields >> key >> kib && key == "MemAvailable:") return kib * 1024;
    }
    return 0;
}
