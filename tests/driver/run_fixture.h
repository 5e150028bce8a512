#pragma once
// A run's shared state loaded from small settings and case files written into a
// test's temporary folder with the real readers.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <memory>
#include <string>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "driver/SolverBase.h"
#include "settings_fixture.h"
#include "temp_dir.h"

// A 1-D Gaussian pulse on Nx cells.
inline std::string pulseCaseYaml(unsigned nx)
{
    return "simulation:\n"
           "  precision: double\n"
           "  domain: {Nx: " + std::to_string(nx) + ", Ny: 1, Nz: 1, dx: 0.0009765625}\n"
           "  probes: {offset: 0.01220703125, offset_static: 0.0}\n"
           "  pulse: {offset: 0.0}\n"
           "physics: {temperature: 300.0, GasConstant: 287.0, gamma: 1.4, viscosity: 1.8e-5, pressure: 101325.0, cv: 717.5}\n"
           "render_window: {x: 800, y: 200}\n"
           "runtime:\n"
           "  solver: {alphaMode: false, Dynamic_weights: false}\n"
           "wall_boundaries: {x: 0, y: 0}\n"
           "general_boundaries: {boundary_enable: false, default_boundary: false, nozzle_flow: false}\n"
           "riemann: false\n"
           "T_MAX: 1.0\n"
           "characteristics: {amplitude: 10.0, dt: 2.0e-6, sigma: 0.004}\n"
           "events: {}\n"
           "fields_to_rasterize: {}\n"
           "capture_events: {}\n"
           "output:\n"
           "  path: out_\n";
}

// A 2-D shock tube of nx x ny cells, the discontinuity at `location`.
inline std::string shockTubeCaseYaml(unsigned nx, unsigned ny, double location, bool dynamic_weights = false,
                                     double p_ratio = 2.0, double t_ratio = 1.0, double t_max = 0.697954,
                                     double viscosity = 1.0e-5)
{
    return "simulation:\n"
           "  precision: double\n"
           "  domain: {Nx: " + std::to_string(nx) + ", Ny: " + std::to_string(ny) + ", Nz: 1}\n"
           "physics: {temperature: 300.0, GasConstant: 287.0, gamma: 1.4, viscosity: " + std::to_string(viscosity) +
           ", pressure: 101325.0, cv: 717.5}\n"
           "render_window: {x: 800, y: 200}\n"
           "runtime:\n"
           "  solver: {alphaMode: false, Dynamic_weights: " + std::string(dynamic_weights ? "true" : "false") + "}\n"
           // Edge columns hold the two starting states; rows are periodic.
           "wall_boundaries: {x: 2, y: 0}\n"
           "general_boundaries: {boundary_enable: false, default_boundary: true, nozzle_flow: false}\n"
           "riemann: true\n"
           "T_MAX: " + std::to_string(t_max) + "\n"
           "shock: {P_ratio: " + std::to_string(p_ratio) + ", T_ratio: " + std::to_string(t_ratio) +
           ", location: " + std::to_string(location) +
           // The temperature-dependent relaxation: its factor scaled by 1 (trigger3), at most 2
           // where no root lies below the bound (trigger2); the constant-weight kernel reads neither.
           ", trigger: 0.0, trigger2: 2.0, trigger3: 1.0}\n"
           "wedge: {width: 10, height: 5, char_height: 1.0, noseX: 0.5, noseY: 0.5}\n"
           "domain: {mx: 0.0, px: 1.0}\n"
           "events: {}\n"
           "fields_to_rasterize: {}\n"
           "capture_events: {}\n"
           "output:\n"
           "  path: out_\n";
}

class RunState {
public:
    explicit RunState(TempDir& dir) : dir_(dir)
    {
        logger = make_file_logger("driver_test_runtime", dir.file("Runtime.log"), true);
    }

    // Loads both files; throws what the readers throw.
    void load(const SettingsText& settings, const std::string& case_text)
    {
        commands.settings = loadSettings(settings, dir_.prefix(), logger);
        std::ofstream(dir_.file("case.yaml")) << case_text;
        commands.config = std::make_shared<Config>(commands.settings, dir_.file("case.yaml"), logger);
        commands.execute = commands.settings->execute;
        commands.runs_per_frame = commands.settings->runs_per_frame;
        commands.boundary_file = dir_.file("no_mask.bin");  // absent: no obstacle file
        commands.boundary_normals = dir_.file("no_normals.bin");
    }

    CommandBuffer commands;
    std::shared_ptr<spdlog::logger> logger;

private:
    TempDir& dir_;
};

// Runs `n` frames of `solver` (update3 on the temperature-dependent path, else
// update2), or fewer when the run ends, with what they print captured into
// `output`; the frames that ran.
inline int runFrames(SolverBase& solver, const CommandBuffer& commands, int n, std::string& output,
                     bool dynamic_weights = false)
{
    int done = 0;
    ::testing::internal::CaptureStdout();
    for (; done < n && !commands.end.load(); ++done) dynamic_weights ? solver.update3() : solver.update2();
    output = ::testing::internal::GetCapturedStdout();
    return done;
}
