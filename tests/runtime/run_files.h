#pragma once
// Settings and case files of small runs, written into a test's folder.

#include <fstream>
#include <string>

#include <yaml-cpp/yaml.h>

#include "settings_fixture.h"

struct RunSettings {
    std::string renderer = "direct";
    std::string dram = "double4_32a", compute = "double";
    std::string encoder = "cat > /dev/null";
    int n_frames = 100000;
    int runs_per_frame = 1;
};

// The shared test settings with what a whole run needs besides: the renderer,
// its window and encoder, full buffering of the 14 D1Q7 populations, and
// commands that differ from the reader's start values.
inline std::string runSettingsYaml(const RunSettings& s, const std::string& log_folder)
{
    SettingsText base;
    base.dram = s.dram;
    base.compute = s.compute;
    base.runs_per_frame = s.runs_per_frame;
    base.logging_level = 1;
    base.tx = 64;
    base.ty = 1;
    YAML::Node doc = YAML::Load(settingsYaml(base, log_folder));
    YAML::Node rendering = doc["runtime"]["rendering"];
    rendering["renderer"] = s.renderer;
    rendering["render_window"]["x"] = 64;
    rendering["render_window"]["y"] = 32;
    YAML::Node encoding = doc["runtime"]["encoding"];
    encoding["enabled"] = true;
    encoding["args"] = s.encoder;
    encoding["N_FRAMES"] = s.n_frames;
    doc["commands"]["autoset"] = true;
    doc["commands"]["screen_limits_x"] = 1.5;
    doc["commands"]["screen_limits_y"] = -0.25;
    doc["commands"]["selected_field"] = 3;
    doc["solver"]["buffering"]["mode"] = "full";
    YAML::Emitter out;
    out << doc;
    return out.c_str();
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
