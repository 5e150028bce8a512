/*
 * Reads the render and encoding settings from the settings file: the window size, the context
 * provider, the shader paths, the encoder switch and arguments, and the frame count. It then
 * builds the encoder command and a launch configuration over the window. A zero side or a frame
 * count below 1 fails here with the file's path. An InvalidValue from readNumber is given the same
 * path prefix.
 */
#include "config/RenderConfig.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

#include <yaml-cpp/yaml.h>

#include "config/encoder_command.h"
#include "config/name_maps.h"
#include "config/yaml_file.h"

std::map<std::string, renderProvider> renderer_map1{
    {"GLFW", GLFW}, {"glfw", GLFW},
    {"EGL", EGL}, {"egl", EGL},
};

RenderConfig::RenderConfig(const std::string& settings_path)
try {
    const YAML::Node file = loadYamlFile(settings_path);
    const YAML::Node rendering = file["runtime"]["rendering"];

    window_size.x = readNumber<unsigned int>(rendering["render_window"]["x"], "runtime.rendering.render_window.x");
    window_size.y = readNumber<unsigned int>(rendering["render_window"]["y"], "runtime.rendering.render_window.y");
    window_size.z = 1;
    // A zero side is refused here, before it reaches the encoder command and the launch
    // configuration.
    if (window_size.x == 0 || window_size.y == 0)
        throw std::runtime_error(fmt::format(
            "{}: the window {} x {} (runtime.rendering.render_window.x, .y) has a side of zero pixels", settings_path,
            window_size.x, window_size.y));

    contextProvider = wordOf(renderer_map, rendering["renderer"].as<std::string>(), "runtime.rendering.renderer");
    compute_shader_path = rendering["compute_shader"].as<std::string>();
    vertex_shader_path = rendering["vertex_shader"].as<std::string>();
    fragment_shader_path = rendering["fragment_shader"].as<std::string>();

    const YAML::Node encoder = file["runtime"]["encoding"];
    encoding = encoder["enabled"].as<bool>();
    params = encoder["args"].as<std::string>();
    N_FRAMES = readNumber<int>(encoder["N_FRAMES"], "runtime.encoding.N_FRAMES");
    if (N_FRAMES < 0)
        throw std::runtime_error(
            fmt::format("{}: runtime.encoding.N_FRAMES = {} is not a number of frames", settings_path, N_FRAMES));
    if (N_FRAMES == 0)
        throw std::runtime_error(fmt::format(
            "{}: runtime.encoding.N_FRAMES = 0 makes no frame: a run makes at least one", settings_path));

    // The limit kCmdSize - 1 keeps one byte free for the terminating NUL, which the memcpy copies
    // with command.size() + 1.
    const std::string command =
        format_encoder_command(params, window_size.x, window_size.y, kCmdSize - 1, "runtime.encoding.args");
    std::memcpy(cmd, command.c_str(), command.size() + 1);
    // The direct renderer pipes its frames to this command.
    if (contextProvider == DIRECT) std::cout << "Encoder command: " << cmd << std::endl;

    // Blocks of 16 x 16 threads across the window's pixels.
    renderConfig = getLaunchConfig(window_size, dim3{16, 16, 1});
}
catch (const InvalidValue& e) {
    throw std::runtime_error(fmt::format("{}: {}", settings_path, e.what()));
}
