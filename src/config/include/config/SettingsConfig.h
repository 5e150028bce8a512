#pragma once
// The settings file in memory: how a run computes and shows (thread block,
// precisions, memory placement, renderer, logging, debug switch and the
// initial commands of the user interface).

#include <cstdint>
#include <memory>
#include <string>

#include "config/LaunchConfig.h"
#include "config/name_maps.h"
#include "config/solver_typedefs.h"

namespace spdlog {
class logger;
}

class SettingsConfig {
public:
    // Start values only, no file read and no logger: for tests and tools.
    SettingsConfig() = default;

    // Reads the settings file step by step, logging into `logger` (kept
    // shared). When a required step fails, throws LoadError: "Error loading
    // settings. In the settings file <path>: " followed by the logged line (the
    // step and the reason) and the log file. A word that an enumerated key
    // does not accept fails its step.
    SettingsConfig(const std::string& settings_path, const std::shared_ptr<spdlog::logger>& logger);

    // Writes the thread block, precisions, renderer, memory placement and
    // lattice sizes back as a settings document. Throws std::runtime_error
    // naming `path` and the reason when the file cannot be written; a file
    // already at `path` is then left as it was.
    void save(const std::string& path) const;

    dim3 sim_threads{1, 1, 1};
    memoryType buffer_types[4] = {HostPinned, HostPinned, HostPinned, HostPinned};
    precisionMode precision_modes[3] = {float32_4, float32_4, float32_4};  // by MemorySections
    initMode mode = Device;
    renderProvider contextProvider = GLFW;
    bufferingType bufferingMode = full;
    std::int32_t bufferingSize = 0;
    std::string compute_shader_path;
    std::string vertex_shader_path;
    std::string fragment_shader_path;
    std::int64_t n_fields = 0;
    std::int64_t n_dist = 0;
    Dimensions dims;
    LaunchConfig sim;
    LaunchConfig render;
    bool applied = true;
    std::int32_t logging_level = 0;
    std::string solver_log;
    std::string memory_log;
    std::string log_path;  // a prefix: file names are appended as they are
    bool verbose_output = false;
    bool kernel_debug = true;
    bool autoset = false;
    bool execute = false;
    float screen_limits_x = 0.005f;
    float screen_limits_y = 0.0f;
    std::int32_t selected_field = 2;
    std::int32_t runs_per_frame = 1;
    bool DEBUG_SYMBOLS = false;
    // Whether the run writes each rasterised field's video into the file its
    // output names, so that the case load checks those files: the direct
    // renderer, with an encoder command (runtime.encoding.args filled in) that
    // ends in a blank, so that the output is its last word. The other
    // renderers write no video (nor does a case without a renderer, a 1-D
    // one: Config checks that); a command that runs on into the output leaves
    // the file to the encoder. True until a settings file is read.
    bool writes_video_files = true;
    std::shared_ptr<spdlog::logger> logger;
};
