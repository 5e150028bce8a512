#pragma once
// The four ways a step of a configuration load can end. A step assigns each
// value right after reading it, so values read before a failing key stay.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "config/yaml_file.h"

inline constexpr const char* kLoadSettingsError = "Error loading settings. Check Runtime.log";

// The load error: the fixed text, then what the log says of the failed step
// ("<step> could not be loaded. Reason: <reason>"), and, once the reader adds
// it, the file (and the entry at the place a YAML reader's reason gives).
class LoadError : public std::runtime_error {
public:
    explicit LoadError(const std::string& cause) : LoadError(std::string(kLoadSettingsError) + ". " + cause, cause) {}

    // The same error naming the file it came from: kind "settings" or "case".
    LoadError inFile(const std::string& kind, const std::string& path) const
    {
        return LoadError(std::string(kLoadSettingsError) + ". In the " + kind + " file " + path + ": " + cause_ +
                             yamlErrorContext(path, cause_),
                         cause_);
    }

    // What the log says of the failed step, without the fixed text.
    const std::string& cause() const { return cause_; }

private:
    LoadError(const std::string& message, const std::string& cause) : std::runtime_error(message), cause_(cause) {}
    std::string cause_;
};

// A failure ends the load: logged, flushed and raised as the load error.
template <typename Step>
void loadRequired(const std::shared_ptr<spdlog::logger>& logger, const std::string& what, Step&& step)
{
    try {
        step();
    } catch (const LoadError&) {
        throw;  // a nested step has logged and raised it already
    } catch (const std::exception& e) {
        logger->error("{} could not be loaded. Reason: {}", what, e.what());
        logger->flush();
        throw LoadError(what + " could not be loaded. Reason: " + e.what());
    }
}

// A failure is a warning; the load goes on with what the step left.
template <typename Step>
void loadOptionalWarn(const std::shared_ptr<spdlog::logger>& logger, const std::string& what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        logger->warn("{} Reason: {}", what, e.what());
    }
}

// A failure runs `fallback`, then warns; the load goes on.
template <typename Step, typename Fallback>
void loadOptionalWithFallback(const std::shared_ptr<spdlog::logger>& logger, const std::string& what, Step&& step,
                              Fallback&& fallback)
{
    try {
        step();
    } catch (const std::exception& e) {
        fallback();
        logger->warn("{} Reason: {}", what, e.what());
    }
}

// A failure is noted at info level with the label alone; the load goes on.
template <typename Step>
void loadOptional(const std::shared_ptr<spdlog::logger>& logger, const std::string& what, Step&& step)
{
    try {
        step();
    } catch (const std::exception&) {
        logger->info("{}", what);
    }
}
