#pragma once
// The four ways a step of a configuration load can end. A step assigns each
// value right after reading it, so values read before a failing key stay.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

inline constexpr const char* kLoadSettingsError = "Error loading settings. Check Runtime.log";

// A failure ends the load: logged, flushed and raised as the load error.
template <typename Step>
void loadRequired(const std::shared_ptr<spdlog::logger>& logger, const std::string& what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        logger->error("{} could not be loaded. Reason: {}", what, e.what());
        logger->flush();
        throw std::runtime_error(kLoadSettingsError);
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
