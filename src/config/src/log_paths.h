#pragma once
// The load's checks of the log files a run writes: those in the logging folder
// (runtime.logging.logging_folder) and the solver's and memory manager's own
// (runtime.logging.solver_log, runtime.logging.memory_log).

#include <string>

namespace log_paths {

// The run can write its log files with the prefix `prefix`: their names and
// paths fit, and the folder is there or can be made, and may be written into
// (the nearest folder that is there decides, as missing ones are made).
// Throws InvalidValue naming runtime.logging.logging_folder otherwise.
void refuse_unusable_logging_folder(const std::string& prefix);

// The run can write the log file `path` (the value of `key`): it names a file,
// not a folder, its names and path fit, and its folder is there or can be
// made, and may be written into. Throws InvalidValue naming `key` otherwise.
void refuse_unusable_log_file(const std::string& path, const std::string& key);

}  // namespace log_paths
