#pragma once
// How renderer set-up steps and the per-frame interop report a failure: the
// step's own message is logged at error level with the caught text, the log
// is flushed, and one fixed message is raised to the caller, followed by the
// logged line (": <step message with the caught text>").

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace render_setup {

inline constexpr const char* kPipelineFailure = "Render pipeline failure; check logs";
inline constexpr const char* kInteropFailure = "Cuda - Opengl interop failure; check logs";

template <class Body>
void guarded(const std::shared_ptr<spdlog::logger>& log, const char* message, const char* raised, Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        const std::string line = fmt::format(fmt::runtime(message), e.what());
        if (log) {
            log->error("{}", line);
            log->flush();
        }
        throw std::runtime_error(std::string(raised) + ": " + line);
    }
}

// A set-up step: logs `message` ("... : {}") and raises kPipelineFailure.
template <class Body>
void step(const std::shared_ptr<spdlog::logger>& log, const char* message, Body&& body)
{
    guarded(log, message, kPipelineFailure, std::forward<Body>(body));
}

// A per-frame move of the channel buffers.
template <class Body>
void interop(const std::shared_ptr<spdlog::logger>& log, Body&& body)
{
    guarded(log, "Mapping Cuda resource failed with : {}", kInteropFailure, std::forward<Body>(body));
}

}  // namespace render_setup
