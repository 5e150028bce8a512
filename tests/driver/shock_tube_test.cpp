// End to end: a 2-D shock tube in double through the Solver, frame by frame
// with the run's events; the density line of the HDF5 snapshot that a timed
// export event writes is compared with the exact Riemann solution.

#include <gtest/gtest.h>
#include <hdf5.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "driver/Solver.h"
#include "driver/initializeEvents.h"
#include "exact_riemann.h"
#include "hdf5_reader.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

constexpr unsigned nx = 512, ny = 8;
constexpr int split = 256;  // cells 0..255 start in the high state
constexpr int steps_per_frame = 10, frames = 14;
constexpr double density_ratio = 4.0;   // P_RATIO: the low state has density 1/4 ...
constexpr double t_reference = 0.697954;  // ... and both states the lattice reference temperature

TEST(ShockTubeTest, DensityLineMatchesTheExactRiemannSolution)
{
    TempDir dir;
    RunState run(dir);
    run.load(SettingsText{64, 1, "double4_32a", "double", steps_per_frame},
             shockTubeCaseYaml(nx, ny, split, false, density_ratio, 1.0, t_reference));
    std::shared_ptr<Config> config = run.commands.config;
    config->v_inf_x = 0.0;  // both states at rest
    const RunConstants constants(*config);

    // A timed export between the last two frames: after 135 steps' worth of time.
    const double dt_us = 1e6 * config->params.dt;
    const double export_time = 135.0 * dt_us;
    config->events = {EventParse(export_time, "snapshot")};
    config->output_path = dir.prefix() + "tube_";
    auto event_log = make_file_logger("eventLog", dir.file("Events.log"), true);
    Events events = initializeEvents(config, event_log, run.commands);

    std::unique_ptr<SolverBase> solver = std::make_unique<Solver<double, double, double4, 2, 8>>(&run.commands);
    solver->initialize_default();
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < frames; ++frame) {
        solver->update2();
        events.process(solver);
    }
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(run.commands.end.load()) << solver->deviceError();
    ASSERT_EQ(run.commands.step_id, steps_per_frame * frames);

    const std::string path = config->output_path + std::to_string(std::llround(export_time));
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0) << path;
    const H5Dataset density = readDataset(file, "density");
    H5Fclose(file);
    ASSERT_EQ(density.values.size(), std::size_t{nx} * ny);
    const double scale = 4.0 * config->params.variables[1];  // the export's density scale

    // Every row carries the same line (periodic rows, a 1-D problem).
    std::vector<double> line(nx);
    for (unsigned x = 0; x < nx; ++x) line[x] = density.values[4 * nx + x] / scale;
    for (unsigned y = 0; y < ny; ++y) {
        for (unsigned x = 0; x < nx; ++x) {
            ASSERT_NEAR(density.values[y * nx + x] / scale, line[x], 1e-5) << x << "," << y;
        }
    }

    // Lattice units: p = rho T, gamma = 1.4 (energy 2 CV rho T with CV = 2.5),
    // one cell per unit length and one step per unit time.
    const ExactRiemann exact({1.0, 0.0, t_reference}, {1.0 / density_ratio, 0.0, t_reference / density_ratio}, 1.4);
    const double t = steps_per_frame * frames;
    const double origin = split - 0.5;
    const double tail = origin + exact.leftTailSpeed() * t;
    const double contact = origin + exact.u_star * t;
    const double shock = origin + exact.rightShockSpeed() * t;
    const double head = origin + exact.leftHeadSpeed() * t;
    ASSERT_GT(head, 10.0) << "the rarefaction must not reach the left edge";
    ASSERT_LT(shock, nx - 10.0) << "the shock must not reach the right edge";

    // Plateaus, 12 cells clear of every wave: within 2 % cell by cell.
    struct Plateau {
        const char* name;
        double from, to, rho;
    };
    const double margin = 12.0;
    const std::vector<Plateau> plateaus = {
        {"left state", 3 + margin, head - margin, 1.0},
        {"behind the rarefaction", tail + margin, contact - margin, exact.rho_star_L},
        {"behind the shock", contact + margin, shock - margin, exact.rho_star_R},
        {"right state", shock + margin, nx - 4 - margin, 1.0 / density_ratio},
    };
    for (const Plateau& p : plateaus) {
        ASSERT_LT(p.from + 5, p.to) << p.name;
        double worst = 0;
        for (int x = static_cast<int>(std::ceil(p.from)); x <= static_cast<int>(p.to); ++x)
            worst = std::max(worst, std::abs(line[x] / p.rho - 1.0));
        EXPECT_LT(worst, 0.02) << p.name << ": largest relative error " << worst;
        RecordProperty(std::string("plateau_error_") + std::to_string(&p - plateaus.data()), std::to_string(worst));
    }

    // Shock position: where the line first falls through the middle of the jump
    // beyond the contact.
    const double middle = 0.5 * (exact.rho_star_R + 1.0 / density_ratio);
    double measured = -1;
    for (int x = static_cast<int>(contact + margin); x + 1 < static_cast<int>(nx); ++x) {
        if (line[x] >= middle && line[x + 1] < middle) {
            measured = x + (line[x] - middle) / (line[x] - line[x + 1]);
            break;
        }
    }
    ASSERT_GT(measured, 0) << "no shock found";
    EXPECT_NEAR(measured, shock, 3.0);
    RecordProperty("shock_position_error", std::to_string(measured - shock));
}

}  // namespace
