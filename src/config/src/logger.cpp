#include "config/logger.h"

#include <filesystem>
#include <mutex>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "config/output_folders.h"

std::shared_ptr<spdlog::logger> make_file_logger(const std::string& name, const std::string& path, bool truncate)
{
    // The folder is made here, not by the sink, which drops the reason when it
    // cannot make it and then reports the open's "No such file or directory";
    // nor by create_directories, which cannot make a folder through a link
    // whose target is not there yet.
    std::filesystem::path failed;
    if (const std::error_code error = make_folders(std::filesystem::path(path).parent_path(), failed)) {
        throw spdlog::spdlog_ex("Failed opening file " + path + " for writing: " + error.message() +
                                " (creating the folder " + failed.string() + ")");
    }
    // Open the file before touching the registry, so a failure keeps the old logger.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, truncate);
    auto logger = std::make_shared<spdlog::logger>(name, std::move(sink));

    // Dropping and registering is two registry calls; keep them together.
    static std::mutex registry_mutex;
    std::lock_guard<std::mutex> lock(registry_mutex);
    spdlog::drop(name);
    // Applies the registry's defaults (level, pattern, flush level) and registers.
    spdlog::initialize_logger(logger);
    return logger;
}
