#include "config/RenderConfig.h"

#include <cstring>
#include <iostream>

#include <yaml-cpp/yaml.h>

#include "config/encoder_command.h"
#include "config/name_maps.h"

std::map<std::string, renderProvider> renderer_map1{
    {"GLFW", GLFW}, {"glfw", GLFW},
    {"EGL", EGL}, {"egl", EGL},
};

RenderConfig::RenderConfig(const std::string& settings_path)
{
    const YAML::Node file = YAML::LoadFile(settings_path);
    const YAML::Node rendering = file["runtime"]["rendering"];

    window_size.x = static_cast<unsigned int>(rendering["render_window"]["x"].as<unsigned long long>());
    window_size.y = static_cast<unsigned int>(rendering["render_window"]["y"].as<unsigned long long>());
    window_size.z = 1;

    contextProvider = renderer_map[rendering["renderer"].as<std::string>()];
    compute_shader_path = rendering["compute_shader"].as<std::string>();
    vertex_shader_path = rendering["vertex_shader"].as<std::string>();
    fragment_shader_path = rendering["fragment_shader"].as<std::string>();

    const YAML::Node encoder = file["runtime"]["encoding"];
    encoding = encoder["enabled"].as<bool>();
    params = encoder["args"].as<std::string>();
    N_FRAMES = encoder["N_FRAMES"].as<int>();

    const std::string command =
        format_encoder_command(params, window_size.x, window_size.y, kCmdSize - 1, "runtime.encoding.args");
    std::memcpy(cmd, command.c_str(), command.size() + 1);
    std::cout << cmd << std::endl;

    renderConfig = getLaunchConfig(window_size, dim3{16, 16, 1});
}
