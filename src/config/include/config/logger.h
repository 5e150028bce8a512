#pragma once
// The one place where the named file loggers of the solver are created.

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

// Creates a synchronous, thread-safe file logger registered under `name`,
// writing to `path` (truncated first when `truncate` is set, appended to
// otherwise). A logger already registered under `name` is replaced, so a
// second run in the same process gets a fresh logger on its own file.
// Missing parent folders are made (make_folders: also the target of a link
// that is not there yet). Throws spdlog::spdlog_ex "Failed opening
// file <path> for writing: <the system's reason>" when the folder cannot be
// made (the reason of the first folder that failed) or the file cannot be
// opened; the registered logger of that name is then left as it was.
std::shared_ptr<spdlog::logger> make_file_logger(const std::string& name, const std::string& path, bool truncate);
