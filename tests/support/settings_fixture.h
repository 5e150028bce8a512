#pragma once
// A SettingsConfig read from a small settings file whose logging folder is a
// test's temporary folder. Tests adjust the loaded fields directly.

#include <fstream>
#include <memory>
#include <string>

#include "config/SettingsConfig.h"
#include "config/logger.h"

inline std::shared_ptr<SettingsConfig> loadTestSettings(const std::string& folder_prefix, int logging_level)
{
    const std::string path = folder_prefix + "settings.yaml";
    std::ofstream(path) << "runtime:\n"
                           "  thread_config: {x: 8, y: 8, z: 1}\n"
                           "  verbose_output: false\n"
                           "  precision: {DRAM: float4, register: float, compute: float}\n"
                           "  rendering:\n"
                           "    renderer: glfw\n"
                           "    compute_shader: c.glsl\n"
                           "    vertex_shader: v.glsl\n"
                           "    fragment_shader: f.glsl\n"
                           "  logging:\n"
                           "    logging_level: "
                        << logging_level
                        << "\n"
                           "    solver_log: "
                        << folder_prefix
                        << "solver.log\n"
                           "    memory_log: "
                        << folder_prefix
                        << "MemoryLog.log\n"
                           "    logging_folder: "
                        << folder_prefix
                        << "\n"
                           "rendering:\n"
                           "  render_window: {x: 64, y: 64}\n"
                           "commands:\n"
                           "  kernel_debug: false\n"
                           "  autoset: false\n"
                           "  execute: true\n"
                           "  screen_limits_x: 1.0\n"
                           "  screen_limits_y: 0.0\n"
                           "  selected_field: 1\n"
                           "  runs_per_frame: 1\n"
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
    auto logger = make_file_logger("settings_test", folder_prefix + "Runtime.log", true);
    return std::make_shared<SettingsConfig>(path, logger);
}
