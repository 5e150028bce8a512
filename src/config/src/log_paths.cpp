#include "log_paths.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "config/yaml_file.h"
#include "output_paths.h"

namespace log_paths {

namespace fs = std::filesystem;

namespace {

// The log files a run writes in its logging folder (the prefix of their
// paths); the longest name decides whether their paths fit.
constexpr const char* kLogFileNames[] = {"Runtime.log", "casefile.log", "Events.log", "PreprocessPipeline.log",
                                         "Simulation.log", "cuda.log", "memory.log"};

// The folder `folder` (as the run opens it) of the logs `key` ('given') names
// is there or can be made, and may be written into: the nearest folder that is
// there decides, as missing ones are made. `named`: `key` names the folder
// itself, not a file in it.
void refuse_unusable_folder(const fs::path& folder, const std::string& given, const std::string& key,
                            const char* logs, bool named)
{
    const std::string subject = fmt::format("{} ('{}')", key, given);
    std::error_code error;
    if (named && output_paths::nearest_existing(folder) == folder && !fs::is_directory(fs::status(folder, error)))
        throw InvalidValue(fmt::format("{} is the file {}, not a folder: {} cannot be written in it", subject,
                                       folder.string(), logs));
    output_paths::refuse_unwritable_folder(folder, subject, fmt::format("{} cannot be written there", logs));
}

}  // namespace

void refuse_unusable_logging_folder(const std::string& prefix)
{
    constexpr const char* key = "runtime.logging.logging_folder";
    std::string longest;
    for (const char* name : kLogFileNames)
        if (std::strlen(name) > longest.size()) longest = name;
    output_paths::refuse_long_names(prefix, key);
    const fs::path file = prefix + longest;
    const std::string name = file.filename().string();
    if (name.size() > output_paths::kLongestName)
        throw InvalidValue(fmt::format("{} ('{}') makes the log file {}, a name of {} bytes, longer than the {} "
                                       "bytes a file system takes for a name; give a shorter name",
                                       key, prefix, file.string(), name.size(), output_paths::kLongestName));
    // The folder as the prefix names it ("logs/" or the "logs" of "logs/run_").
    const fs::path folder_given = prefix.empty() || prefix.back() == '/' ? fs::path(prefix) : file.parent_path();
    const fs::path folder = output_paths::opened_path(folder_given.empty() ? "." : folder_given.string(), key);
    const fs::path opened = folder / name;
    const std::size_t limit = output_paths::path_limit(opened);
    if (opened.native().size() >= limit)
        throw InvalidValue(fmt::format("{} ('{}') makes the log file {}, a path of {} bytes as the run opens it "
                                       "({}), longer than the {} bytes the system takes for a path ({} with its "
                                       "closing NUL); give a shorter path",
                                       key, prefix, file.string(), opened.native().size(), opened.string(), limit - 1,
                                       limit));
    refuse_unusable_folder(folder, prefix, key, "the log files", true);
}

void refuse_unusable_log_file(const std::string& path, const std::string& key)
{
    if (path.empty()) throw InvalidValue(fmt::format("{} is empty: it names no file; give the log a file name", key));
    const fs::path last = fs::path(path).filename();
    if (last.empty() || last == "." || last == "..")
        throw InvalidValue(fmt::format("{} ('{}') {}: it names a folder, not a file; give the log a file name", key,
                                       path, last.empty() ? "ends in '/'" : "ends in '" + last.string() + "'"));
    const fs::path opened = output_paths::opened_path(path, key);
    output_paths::refuse_long_path(opened, path, key);
    std::error_code error;
    if (fs::is_directory(fs::status(opened, error)))
        throw InvalidValue(fmt::format("{} ('{}') is the folder {}, not a file; give the log a file name", key, path,
                                       opened.string()));
    refuse_unusable_folder(opened.parent_path(), path, key, "the log file", false);
}

}  // namespace log_paths
