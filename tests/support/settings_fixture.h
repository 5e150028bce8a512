#pragma once
// Small settings files whose logging folder is a test's temporary folder, and
// a SettingsConfig read from one. Tests adjust the loaded fields directly.

#include <fstream>
#include <memory>
#include <string>

#include "config/SettingsConfig.h"
#include "config/logger.h"

// The settings a test chooses; the rest of the file is fixed.
struct SettingsText {
    unsigned tx = 8, ty = 8;
    std::string dram = "float4", compute = "float";
    int runs_per_frame = 1;
    int logging_level = 0;
};

// The settings file text; the logs go into `folder` (a prefix ending in '/').
inline std::string settingsYaml(const SettingsText& s, const std::string& folder)
{
    return "runtime:\n"
           "  thread_config: {x: " + std::to_string(s.tx) + ", y: " + std::to_string(s.ty) + ", z: 1}\n"
           "  verbose_output: false\n"
           "  precision: {DRAM: " + s.dram + ", register: " + s.compute + ", compute: " + s.compute + "}\n"
           "  rendering:\n"
           "    renderer: egl\n"
           "    compute_shader: c.glsl\n"
           "    vertex_shader: v.glsl\n"
           "    fragment_shader: f.glsl\n"
           "  logging:\n"
           "    logging_level: " + std::to_string(s.logging_level) + "\n"
           "    solver_log: " + folder + "Simulation.log\n"
           "    memory_log: " + folder + "MemoryLog.log\n"
           "    logging_folder: " + folder + "\n"
           "rendering:\n"
           "  render_window: {x: 64, y: 64}\n"
           "commands:\n"
           "  kernel_debug: false\n"
           "  autoset: false\n"
           "  execute: true\n"
           "  screen_limits_x: 1.0\n"
           "  screen_limits_y: 0.0\n"
           "  selected_field: 1\n"
           "  runs_per_frame: " + std::to_string(s.runs_per_frame) + "\n"
           "memory:\n"
           "  mode: Device\n"
           "  buffers:\n"
           "    host: {fields: HostGeneric, distributions: HostGeneric}\n"
           "    device: {fields: DevicePure, distributions: DevicePure}\n"
           "solver:\n"
           "  buffering: {mode: compressed, buffer_size: 8}\n"
           "lattice:\n"
           "  distributions: 14\n"
           "  fields: 4\n"
           "DEBUG_MODE: false\n";
}

// Writes the settings file "settings.yaml" into `folder` and reads it.
inline std::shared_ptr<SettingsConfig> loadSettings(const SettingsText& text, const std::string& folder,
                                                    const std::shared_ptr<spdlog::logger>& logger)
{
    const std::string path = folder + "settings.yaml";
    std::ofstream(path) << settingsYaml(text, folder);
    return std::make_shared<SettingsConfig>(path, logger);
}

// The default settings at `logging_level`, logging into `folder_prefix`.
inline std::shared_ptr<SettingsConfig> loadTestSettings(const std::string& folder_prefix, int logging_level)
{
    SettingsText text;
    text.logging_level = logging_level;
    return loadSettings(text, folder_prefix, make_file_logger("settings_test", folder_prefix + "Runtime.log", true));
}
