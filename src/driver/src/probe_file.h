#pragma once
// The probe signal files: opening one (missing folders are created), writing
// to one so that a failed write is an error, and the number format of their
// sample columns.

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace probe_file {

// Opens the probe file `path` at `file` (the same path, or the temporary it is
// written at before the run's commit). A failure throws std::runtime_error
// "Cannot open the probe file <path>[ (written under its temporary name
// <file> until the run's commit)]: <the system's reason>".
inline std::ofstream open(const std::string& path, const std::string& file, std::ios::openmode mode)
{
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    errno = 0;  // the reason of a failure is the open's
    std::ofstream out(file, mode);
    if (out) return out;
    const int error = errno;
    throw std::runtime_error(fmt::format("Cannot open the probe file {}{}: {}", path,
                                         file == path ? std::string()
                                                      : " (written under its temporary name " + file +
                                                            " until the run's commit)",
                                         error != 0 ? std::generic_category().message(error)
                                                    : std::string("the stream gave no reason")));
}

inline std::ofstream open(const std::string& path, std::ios::openmode mode) { return open(path, path, mode); }

// Runs `write` on the file's stream and flushes it, so that the lines reach
// the file now. A write that failed (a full disk, a file size limit) throws
// std::runtime_error naming the file and the system's reason: probe lines are
// never lost silently.
template <class Write>
void append(std::ofstream& out, const std::string& path, Write&& write)
{
    errno = 0;  // the reason of a failure is the last write's
    write();
    out.flush();
    if (out) return;
    const int error = errno;
    throw std::runtime_error(fmt::format("Writing the probe file {} failed: {}", path,
                                         error != 0 ? std::generic_category().message(error)
                                                    : std::string("the stream gave no reason")));
}

// One number of a sample line: scientific with 17 digits, then two blanks.
inline void write_column(std::ostream& out, double value) { out << fmt::format("{:.17e}  ", value); }

}  // namespace probe_file
