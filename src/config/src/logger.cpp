#include "config/logger.h"

#include <mutex>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

std::shared_ptr<spdlog::logger> make_file_logger(const std::string& name, const std::string& path, bool truncate)
{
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
