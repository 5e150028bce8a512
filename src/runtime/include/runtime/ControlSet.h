#pragma once
// The record of one run: everything a run function assembles from its settings
// and case files, held by value by that function for the whole run. Moved,
// never copied.

#include <memory>

#include "config/RenderConfig.h"
#include "driver/SolverBase.h"
#include "rendering/InteractiveRendererBase.h"
#include "rendering/PostprocessorBase.h"
#include "rendering/RendererBase.h"

class CommandBuffer;
class SettingsConfig;
namespace spdlog {
class logger;
}

struct ControlSet {
    ControlSet() = default;
    ControlSet(ControlSet&&) = default;
    ControlSet& operator=(ControlSet&&) = default;
    ControlSet(const ControlSet&) = delete;
    ControlSet& operator=(const ControlSet&) = delete;
    ~ControlSet() = default;

    // The renderer section that CommandBuffer::renderConfig points at; released
    // last, after everything that may read it.
    std::unique_ptr<RenderConfig> render_config;
    std::shared_ptr<CommandBuffer> command_buffer;
    std::shared_ptr<SettingsConfig> settings;  // the same object as CommandBuffer::settings
    std::unique_ptr<SolverBase> solver;        // moved into the simulation thread when it starts
    std::unique_ptr<PostprocessorBase> postprocessor;
    std::unique_ptr<InteractiveRendererBase> rend;  // the user interface
    std::unique_ptr<RendererBase> renderer;
    std::shared_ptr<spdlog::logger> log;  // dispatch, renderer and solver-factory messages
    std::shared_ptr<spdlog::logger> runtime_log;
    float* resource = nullptr;  // initial output buffer of the post-processor
    const char* GUI_name = "controls";
    const char* SCREEN_name = "main";
};
