#pragma once
// The four ways a step of a configuration load can end. A step assigns each
// value right after reading it, so values read before a failing key stay.

#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "config/yaml_file.h"

// The fixed start of every load error, which scripts may match; a full stop follows.
inline constexpr const char* kLoadSettingsError = "Error loading settings";

// The file a logger writes to, as an absolute path; empty when it writes to none.
inline std::string logFileOf(const spdlog::logger& logger)
{
    for (const auto& sink : logger.sinks()) {
        if (const auto* file = dynamic_cast<const spdlog::sinks::basic_file_sink_mt*>(sink.get())) {
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(file->filename(), error);
            return (error ? std::filesystem::path(file->filename()) : absolute).lexically_normal().string();
        }
    }
    return "";
}

// The load error: the fixed text, the file once the reader adds it, then what
// the log says of the failed step ("<step> could not be loaded. Reason:
// <reason>", a reason that names the file again without it; for a key the YAML
// reader did not find, the key and the keys of the map that lacks it; for a
// place in the file, the entry there), and last the log file that holds the
// lines of the load: "Error loading settings. In the case file <path>: <step>
// could not be loaded. Reason: <reason> (log: <log file>)".
class LoadError : public std::runtime_error {
public:
    explicit LoadError(const std::string& cause) : LoadError(cause, "", "") {}
    // `log_file`: the file the failed step was logged in ("" for none).
    LoadError(const std::string& cause, const std::string& log_file) : LoadError(cause, log_file, "") {}

    // The same error naming the file it came from: kind "settings" or "case".
    LoadError inFile(const std::string& kind, const std::string& path) const
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        const std::string shown = error ? path : absolute.string();
        std::string cause = withoutFileName(withoutFileName(cause_, path), shown);
        cause = explainMissingKey(path, cause) + yamlErrorContext(path, cause_);
        return LoadError(cause_, log_file_, "In the " + kind + " file " + shown + ": " + cause);
    }

    // The same error, its lines logged in `log_file`.
    LoadError loggedIn(const std::string& log_file) const { return LoadError(cause_, log_file, located_); }

    // What the log says of the failed step, without the fixed text.
    const std::string& cause() const { return cause_; }

private:
    LoadError(const std::string& cause, const std::string& log_file, const std::string& located)
        : std::runtime_error(std::string(kLoadSettingsError) + ". " + (located.empty() ? cause : located) +
                             (log_file.empty() ? "" : " (log: " + log_file + ")")),
          cause_(cause), log_file_(log_file), located_(located)
    {
    }

    // `text` without the "<path>: " that a reader put before its reason.
    static std::string withoutFileName(std::string text, const std::string& path)
    {
        const std::string named = path + ": ";
        if (path.empty()) return text;
        for (std::size_t at; (at = text.find(named)) != std::string::npos;) text.erase(at, named.size());
        return text;
    }

    std::string cause_;     // as logged
    std::string log_file_;  // absolute; empty when unknown
    std::string located_;   // the message after the fixed text, once the file is known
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
        throw LoadError(what + " could not be loaded. Reason: " + e.what(), logFileOf(*logger));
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
