#pragma once
// The renderer section of the settings file: headless raster size, back-end,
// shader files, the external encoder and the number of frames to render.

#include <cstdint>
#include <map>
#include <string>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"

// Renderer words without DIRECT; nothing reads it.
extern std::map<std::string, renderProvider> renderer_map1;

class RenderConfig {
public:
    static constexpr std::size_t kCmdSize = 512;

    // Start values only, no file read: for tests and tools.
    RenderConfig() = default;

    // Reads the settings file at `settings_path` (every key required) and
    // prints the encoder command. Throws the YAML reader's exception on a
    // missing or unconvertible key, std::runtime_error when the file cannot be
    // read (loadYamlFile), std::invalid_argument for a renderer word it does
    // not accept (wordOf) or when the encoder template cannot be filled in
    // (see format_encoder_command).
    explicit RenderConfig(const std::string& settings_path);

    LaunchConfig renderConfig;  // 16 x 16 thread blocks over window_size
    dim3 window_size{1, 1, 1};
    renderProvider contextProvider = GLFW;
    std::string compute_shader_path;
    std::string vertex_shader_path;
    std::string fragment_shader_path;
    bool encoding = false;
    std::string params;  // encoder command template
    std::int32_t N_FRAMES = 0;
    char cmd[kCmdSize] = {};  // the formatted encoder command, terminated
};
