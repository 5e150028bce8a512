#pragma once
// A 2-D shock tube run end to end through the Solver (settings and case files
// read by the real readers, run constants copied, frames of update2 or update3
// with the run's events), and the exported lines measured against the exact
// Riemann solution.

#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "config/physics_typedefs.h"
#include "driver/Solver.h"
#include "driver/initializeEvents.h"
#include "exact_riemann.h"
#include "hdf5_reader.h"
#include "run_constants.h"
#include "run_fixture.h"

// Lattice reference temperature.
inline constexpr double tube_reference_temperature = 0.697954;

// The gas of the case files: nearly inviscid at this lattice spacing (beta =
// 0.9997), and a viscous one (beta = 0.900).
inline constexpr double tube_thin_gas = 1.0e-5, tube_viscous_gas = 2.7e-3;

inline constexpr unsigned tube_nx = 512, tube_ny = 4;
inline constexpr int tube_split = 256;  // cells 0..255 start in the high state
inline constexpr int tube_steps_per_frame = 10;

struct TubeCase {
    const char* name;
    bool dynamic_weights;
    bool single_precision;
    double p_ratio;      // the low state has density 1/p_ratio ...
    double t_ratio;      // ... and temperature t_max/t_ratio
    double t_max = tube_reference_temperature;
    double u_left = 0.0;  // velocity of the high state
    double viscosity = tube_thin_gas;
    double cell_bound = 0.02;  // largest relative density error of a plateau cell
    int frames = 14;
    double level_bound = 0.02;  // relative error of a plateau's mean density
    double front_bound = 3.0;   // shock and contact, cells from their exact places
    unsigned nx = tube_nx;      // lattice columns (tube_ny rows) ...
    int split = tube_split;     // ... and the first column of the low state
};

inline std::string tubeLabel(const TubeCase& c)
{
    return std::string(c.name) + (c.viscosity == tube_thin_gas ? "" : " viscous") +
           (c.dynamic_weights ? " dynamic weights" : " constant weights") + (c.single_precision ? " float" : " double");
}

// The lines of one run (lattice units), or the error that ended it.
struct TubeRun {
    std::vector<double> density, ux, temperature;
    unsigned nx = 0, ny = 0;
    int split = 0;
    double time = 0;  // steps
    bool ended = false;
    std::string error;
    std::string output;  // standard output of the run
    std::uint64_t field_hash = 0;
};

inline TubeRun runTube(const TubeCase& c, TempDir& dir)
{
    TubeRun out;
    out.nx = c.nx;
    out.ny = tube_ny;
    out.split = c.split;
    RunState run(dir);
    const std::string precision = c.single_precision ? "float" : "double";
    run.load(SettingsText{64, 1, c.single_precision ? "float4" : "double4_32a", precision, tube_steps_per_frame},
             shockTubeCaseYaml(c.nx, tube_ny, c.split, c.dynamic_weights, c.p_ratio, c.t_ratio, c.t_max,
                               c.viscosity));
    std::shared_ptr<Config> config = run.commands.config;
    config->v_inf_x = c.u_left;
    // The temperature-dependent kernel always has the analytic wedge; its nose
    // goes past the middle of the last column, so no cell belongs to it.
    config->params.noseX = (c.nx - 0.5) / c.nx;
    const RunConstants constants(*config);

    // A timed export between the last two frames.
    const int steps = tube_steps_per_frame * c.frames;
    const double dt_us = 1e6 * config->params.dt;
    const double export_time = (steps - 5) * dt_us;
    config->events = {EventParse(export_time, "snapshot")};
    config->output_path = dir.prefix() + "tube_";
    auto event_log = make_file_logger("eventLog", dir.file("Events.log"), true);
    Events events = initializeEvents(config, event_log, run.commands);

    std::unique_ptr<SolverBase> solver;
    if (c.single_precision) {
        solver = std::make_unique<Solver<float, float, float4, 2, 8>>(&run.commands);
    } else {
        solver = std::make_unique<Solver<double, double, double4, 2, 8>>(&run.commands);
    }
    solver->initialize_default();
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < c.frames && !run.commands.end.load(); ++frame) {
        if (c.dynamic_weights) {
            solver->update3();
        } else {
            solver->update2();
        }
        if (!run.commands.end.load()) events.process(solver);
    }
    out.output = ::testing::internal::GetCapturedStdout();
    out.ended = run.commands.end.load();
    out.error = solver->deviceError();
    out.time = steps;
    if (out.ended) return out;
    // FNV-1a over the raw field planes 0..5, for comparing builds word for word.
    std::uint64_t hash = 1469598103934665603ull;
    for (long long a = 0; a < 6LL * c.nx * tube_ny; ++a) {
        const double v = solver->getVoxelValue(a);
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 8; ++b) hash = (hash ^ ((bits >> (8 * b)) & 0xff)) * 1099511628211ull;
    }
    out.field_hash = hash;

    const std::string path = config->output_path + std::to_string(std::llround(export_time));
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    EXPECT_GE(file, 0) << path;
    if (file < 0) return out;
    const H5Dataset density = readDataset(file, "density");
    const H5Dataset vx = readDataset(file, "vx");
    const H5Dataset temperature = readDataset(file, "temperature");
    H5Fclose(file);
    // The export's scales: density 4 rho0, velocity and temperature in SI.
    const double* var = config->params.variables;
    const double rho_scale = 4.0 * var[Density];
    const double t_scale = var[Temperature] / tube_reference_temperature;
    const double u_scale = std::sqrt(var[Temperature] * (var[GasConstant] * 1.4)) / 0.9885016944851435;
    const std::size_t n = std::size_t{c.nx} * tube_ny;
    EXPECT_EQ(density.values.size(), n);
    if (density.values.size() != n || vx.values.size() != n || temperature.values.size() != n) return out;
    out.density.resize(n);
    out.ux.resize(n);
    out.temperature.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.density[i] = density.values[i] / rho_scale;
        out.ux[i] = vx.values[i] / u_scale;
        out.temperature[i] = temperature.values[i] / t_scale;
    }
    return out;
}

// Where the line falls (or rises) through `level` first between from and to.
inline double crossing(const std::vector<double>& line, int from, int to, double level)
{
    for (int x = std::max(from, 0); x + 1 <= to && x + 1 < static_cast<int>(line.size()); ++x) {
        const double a = line[x] - level, b = line[x + 1] - level;
        if ((a >= 0 && b < 0) || (a <= 0 && b > 0)) return x + a / (a - b);
    }
    return -1;
}

// The measured errors of one line against the exact solution.
struct TubeErrors {
    double plateau[4] = {};  // largest relative density error of a cell on each plateau
    double level[4] = {};    // relative error of each plateau's mean density
    double star_velocity = 0, star_pressure = 0;
    double shock = 0, contact = 0;  // measured minus exact position, cells
    bool found_shock = false, found_contact = false;
};

inline ExactRiemann exactTube(const TubeCase& c)
{
    const double tl = c.t_max, tr = c.t_max / c.t_ratio, rr = 1.0 / c.p_ratio;
    return ExactRiemann({1.0, c.u_left, tl}, {rr, 0.0, rr * tr}, 1.4);
}

inline TubeErrors measureTube(const TubeCase& c, const TubeRun& run, int row)
{
    TubeErrors e;
    const ExactRiemann exact = exactTube(c);
    std::vector<double> rho(run.nx), u(run.nx), T(run.nx);
    for (unsigned x = 0; x < run.nx; ++x) {
        rho[x] = run.density[row * run.nx + x];
        u[x] = run.ux[row * run.nx + x];
        T[x] = run.temperature[row * run.nx + x];
    }
    const double t = run.time, origin = run.split - 0.5;
    const double head = origin + exact.leftHeadSpeed() * t, tail = origin + exact.leftTailSpeed() * t;
    const double contact = origin + exact.u_star * t, shock = origin + exact.rightShockSpeed() * t;
    const double margin = 12.0;
    const double rho_r = exact.R.rho;
    const double from[4] = {3 + margin, tail + margin, contact + margin, shock + margin};
    const double to[4] = {head - margin, contact - margin, shock - margin, run.nx - 4 - margin};
    const double value[4] = {exact.L.rho, exact.rho_star_L, exact.rho_star_R, rho_r};
    for (int k = 0; k < 4; ++k) {
        double sum = 0;
        int cells = 0;
        for (int x = static_cast<int>(std::ceil(from[k])); x <= static_cast<int>(to[k]); ++x, ++cells) {
            sum += rho[x];
            e.plateau[k] = std::max(e.plateau[k], std::abs(rho[x] / value[k] - 1.0));
            if (k == 1 || k == 2) {
                e.star_velocity = std::max(e.star_velocity, std::abs(u[x] - exact.u_star) / exact.u_star);
                e.star_pressure = std::max(e.star_pressure, std::abs(rho[x] * T[x] / exact.p_star - 1.0));
            }
        }
        e.level[k] = cells > 0 ? std::abs(sum / cells / value[k] - 1.0) : 1.0;
    }
    const double s = crossing(rho, static_cast<int>(contact + margin), static_cast<int>(run.nx) - 4,
                              0.5 * (exact.rho_star_R + rho_r));
    e.found_shock = s > 0;
    e.shock = s - shock;
    const double k = crossing(rho, static_cast<int>(tail + margin), static_cast<int>(shock - margin),
                              0.5 * (exact.rho_star_L + exact.rho_star_R));
    e.found_contact = k > 0;
    e.contact = k - contact;
    return e;
}
