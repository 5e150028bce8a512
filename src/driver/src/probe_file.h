#pragma once
// The probe signal files: opening one (missing folders are created) and the
// number format of their sample columns.

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace probe_file {

inline std::ofstream open(const std::string& path, std::ios::openmode mode)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    std::ofstream out(path, mode);
    if (!out) throw std::runtime_error("Cannot open the probe file " + path);
    return out;
}

// One number of a sample line: scientific with 17 digits, then two blanks.
inline void write_column(std::ostream& out, double value) { out << fmt::format("{:.17e}  ", value); }

}  // namespace probe_file
