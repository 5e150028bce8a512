#pragma once
// Settings and case files of small runs, written into a test's folder.

#include <fstream>
#include <string>

struct RunSettings {
    std::string renderer = "direct";
    std::string dram = "double4_32a", compute = "double";
    std::string encoder = "cat > /dev/null";
    int n_frames = 100000;
    int runs_per_frame = 1;
    int selected_field = 3;
};

inline std::string runSettingsYaml(const RunSettings& s, const std::string& log_folder)
{
    return "runtime:\n"
           "  thread_config: {x: 64, y: 1, z: 1}\n"
           "  verbose_output: false\n"
           "  precision: {DRAM: " + s.dram + ", register: " + s.compute + ", compute: " + s.compute + "}\n"
           "  rendering:\n"
           "    renderer: " + s.renderer + "\n"
           "    compute_shader: c.glsl\n"
           "    vertex_shader: v.glsl\n"
           "    fragment_shader: f.glsl\n"
           "    render_window: {x: 64, y: 32}\n"
           "  logging:\n"
           "    logging_level: 1\n"
           "    solver_log: " + log_folder + "Solver.log\n"
           "    memory_log: " + log_folder + "Memory.log\n"
           "    logging_folder: " + log_folder + "\n"
           "  encoding:\n"
           "    enabled: true\n"
           "    args: \"" + s.encoder + "\"\n"
           "    N_FRAMES: " + std::to_string(s.n_frames) + "\n"
           "rendering:\n"
           "  render_window: {x: 64, y: 32}\n"
           "commands:\n"
           "  kernel_debug: false\n"
           "  autoset: true\n"
           "  execute: true\n"
           "  screen_limits_x: 1.5\n"
           "  screen_limits_y: -0.25\n"
           "  selected_field: " + std::to_string(s.selected_field) + "\n"
           "  runs_per_frame: " + std::to_string(s.runs_per_frame) + "\n"
           "memory:\n"
           "  mode: Device\n"
           "  buffers:\n"
           "    host: {fields: HostGeneric, distributions: HostGeneric}\n"
           "    device: {fields: DevicePure, distributions: DevicePure}\n"
           "solver:\n"
           "  buffering: {mode: full, buffer_size: 0}\n"
           "lattice:\n"
           "  distributions: 14\n"
           "  fields: 4\n"
           "DEBUG_MODE: false\n";
}

// A 1-D Gaussian pulse on nx cells; `extra` is appended (top-level keys).
inline std::string pulseRunCaseYaml(unsigned nx, const std::string& extra = "")
{
    return "simulation:\n"
           "  precision: double\n"
           "  domain: {Nx: " + std::to_string(nx) + ", Ny: 1, Nz: 1, dx: 0.0009765625}\n"
           "  probes: {offset: 0.0, offset_static: 0.0}\n"
           "  pulse: {offset: 0.0}\n"
           "physics: {temperature: 293.0, GasConstant: 287.0580139160156, gamma: 1.4, viscosity: 1.8e-5, "
           "pressure: 100000.0, cv: 717.5}\n"
           "render_window: {x: 64, y: 32}\n"
           "runtime:\n"
           "  solver: {alphaMode: false, Dynamic_weights: false}\n"
           "wall_boundaries: {x: 3, y: 1}\n"
           "general_boundaries: {boundary_enable: true, default_boundary: false, nozzle_flow: true}\n"
           "riemann: false\n"
           "bc_scale: 0.625\n"
           "v_inf_x: 1.75\n"
           "T_MAX: 1.25\n"
           "characteristics: {amplitude: 10.0, dt: 1.0e-5, sigma: 0.004}\n"
           "events: {}\n"
           "fields_to_rasterize: {}\n"
           "capture_events: {}\n"
           "output:\n"
           "  path: out_\n" + extra;
}

inline void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
