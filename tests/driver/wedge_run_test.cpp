// End to end: a Mach 2.5 stream over a wedge whose base lies inside the
// lattice, through the Solver on the constant-weight path (case file read by
// the real reader, run constants copied, frames of update2 with the per-frame
// state check). Behind the base the gas gets hotter than the temperatures at
// which every weight of the temperature-dependent model is positive; this path
// does not use those weights, so the run goes on, and the attached shock
// settles at the angle of oblique-shock theory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "driver/Solver.h"
#include "oblique_shock.h"
#include "physics/model/constants/positive_weights.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

using namespace oblique_shock;

constexpr double reference_temperature = 0.697954;
// Mach 2.5 at the reference temperature: 2.5 sqrt(1.4 T).
constexpr double v_inf = 2.4713;

// nx x ny cells; the nose at column nose_x on the middle row, the base `width`
// columns further right, `height` cells high.
struct WedgeCase {
    unsigned nx, ny;
    int nose_x, width, height;
    double viscosity;
};

std::string wedgeCaseYaml(const WedgeCase& c)
{
    return "simulation:\n"
           "  precision: fp32\n"
           "  domain: {Nx: " + std::to_string(c.nx) + ", Ny: " + std::to_string(c.ny) + ", Nz: 1}\n"
           "physics: {temperature: 300.0, GasConstant: 287.0, gamma: 1.4, viscosity: " + std::to_string(c.viscosity) +
           ", pressure: 101325.0, cv: 717.5}\n"
           "render_window: {x: 64, y: 64}\n"
           "runtime:\n"
           "  solver: {alphaMode: false, Dynamic_weights: false}\n"
           // Both edge columns hold the free stream; rows are copied outwards, so the shocks leave.
           "wall_boundaries: {x: 1, y: 4}\n"
           "general_boundaries: {boundary_enable: true, default_boundary: true, nozzle_flow: false}\n"
           // No tube and no jet: every cell starts in the free stream.
           "riemann: false\n"
           "v_inf_x: " + std::to_string(v_inf) + "\n"
           "T_MAX: " + std::to_string(reference_temperature) + "\n"
           "shock: {P_ratio: 1.0, T_ratio: 1.0, location: 0, trigger: 0.0, trigger2: 0.0, trigger3: 0.0}\n"
           "wedge: {width: " + std::to_string(c.width) + ", height: " + std::to_string(c.height) +
           ", char_height: " + std::to_string(0.2 * c.height) + ", noseX: " + std::to_string(double(c.nose_x) / c.nx) +
           ", noseY: 0.5}\n"
           "domain: {mx: 0.0, px: 1.0}\n"
           "events: {}\n"
           "fields_to_rasterize: {}\n"
           "capture_events: {}\n"
           "output:\n"
           "  path: out_\n";
}

// 90 x 72 cells, the nose at column 20 on the middle row, the base 40 columns
// further right and 22 cells high (half-angle 15.4 degrees), so 30 columns of
// wake follow it. The gas is nearly inviscid (beta 0.9993). The shock settles
// within 60 steps.
constexpr WedgeCase wedge{90, 72, 20, 40, 22, 1.8e-5};
constexpr int steps_per_frame = 10, frames = 10;

// The shock angle in degrees: on the columns 15..width behind the nose, above
// and below, where the density coming in from the free stream first rises
// through `middle`; a straight line through these points. Nearer the nose the
// lattice does not resolve the oblique shock yet.
template <class Density>
double shockAngleDegrees(const Density& density, double middle)
{
    std::vector<double> xs, ys;
    for (int X = 15; X <= wedge.width; X += 5) {
        for (int side : {1, -1}) {
            int Y = side * (int(wedge.ny) / 2 - 3);
            while (density(X, Y) < middle && side * Y > 0) Y -= side;
            const double r_out = density(X, Y + side), r_in = density(X, Y);
            xs.push_back(X);
            ys.push_back(side * Y + (middle - r_in) / (r_out - r_in));
        }
    }
    return fittedAngleDegrees(xs, ys);
}

TEST(WedgeRun, Mach25ShockSettlesAtTheObliqueShockAngle)
{
    const WedgeCase& c = wedge;
    TempDir dir;
    RunState run(dir);
    run.load(SettingsText{16, 8, "float4", "float", steps_per_frame}, wedgeCaseYaml(c));
    const RunConstants constants(*run.commands.config);
    Solver<float, float, float4, 2, 8> solver(&run.commands);
    solver.initialize_default();

    const double mach = v_inf / std::sqrt(GAMMA * reference_temperature);
    const double theta = std::atan(0.5 * c.height / c.width);
    const double beta = shockAngle(mach, theta) * 180 / kPi;
    const double middle = 0.5 * (1 + densityRatio(mach, shockAngle(mach, theta)));
    const long long N = static_cast<long long>(c.nx) * c.ny;
    auto value = [&](int plane, int x, int y) { return solver.getVoxelValue(plane * N + (long long)y * c.nx + x); };
    auto density = [&](int X, int Y) { return value(2, c.nose_x + X, int(c.ny / 2) + Y); };

    std::vector<double> angles;
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < frames && !run.commands.end.load(); ++frame) {
        solver.update2();
        angles.push_back(shockAngleDegrees(density, middle));
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(run.commands.end.load()) << solver.stopMessage() << solver.deviceError() << "\n" << out;
    ASSERT_EQ(angles.size(), std::size_t{frames});
    // Behind the base the gas is hotter than the range in which every weight
    // of the temperature-dependent model is positive; these weights are not
    // used here.
    double hottest = 0;  // NaN (solid cells) never counts
    for (unsigned y = 0; y < c.ny; ++y)
        for (unsigned x = c.nose_x + c.width; x < c.nx; ++x) hottest = std::max(hottest, value(5, x, y));
    EXPECT_GT(hottest, lattice::POSITIVE_WEIGHTS_T_MAX);
    RecordProperty("shock_angle", std::to_string(angles.back()));
    RecordProperty("hottest_temperature", std::to_string(hottest));
    // Steady over the last 30 steps, and at the angle of the theory.
    EXPECT_NEAR(angles[frames - 4], angles.back(), 0.1);
    EXPECT_NEAR(angles.back(), beta, 1.5) << "theory " << beta;
}

// Hotter than 0.98 the constant-weight model's shocks are more than 3 % off
// the ideal gas's (a Mach 2 shock's speed and the density behind it, measured
// in tests/physics/constant_weight_model_test): the per-frame check warns
// once, naming the step and the cell, on stdout and in the run's Events.log,
// and the run goes on. The Mach 2.5 wedge passes 0.98 at its nose in the
// first frame. A tube (17:1 in density, the gas on the left 1.4 times as hot,
// at 0.84) drives a Mach 2 shock into gas at 0.6: behind it the exact state is
// at 1.01, where that shock leaves the gas 3.3 % too dense, and in this nearly
// inviscid gas the shock's profile overshoots to 1.29; 1.33, the
// threshold before, let it through without a word. The same profile
// overshoots by about 40 % in a 2:1 tube (1.08 at the reference temperature,
// which then draws the warning); at 0.5 that tube stays below 0.98 (0.84).
struct WarningCase {
    const char* name;
    bool wedge;
    bool warns;
    double p_ratio = 2.0, t_ratio = 1.0, t_max = reference_temperature;  // the tube's (P_ratio is in density)
    int first_x = 0;  // the warned cell lies at or right of this column
};

class HotCellWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(HotCellWarning, OnceWhenACellLeavesTheRangeAndTheRunGoesOn)
{
    const WarningCase c = GetParam();
    TempDir dir;
    RunState run(dir);
    run.load(SettingsText{16, 8, "float4", "float", steps_per_frame},
             c.wedge ? wedgeCaseYaml(wedge) : shockTubeCaseYaml(200, 4, 100, false, c.p_ratio, c.t_ratio, c.t_max));
    run.commands.event_log = make_file_logger("hot_cell_events", dir.file("Events.log"), true);
    const RunConstants constants(*run.commands.config);
    ::testing::internal::CaptureStdout();
    double hottest = 0;  // of the tube, over the frames
    {
        // float on the wedge, double on the tube (the case files' precisions).
        if (c.wedge) {
            Solver<float, float, float4, 2, 8> solver(&run.commands);
            solver.initialize_default();
            for (int frame = 0; frame < 5; ++frame) solver.update2();
        } else {
            Solver<double, double, double4, 2, 8> solver(&run.commands);
            solver.initialize_default();
            const long long N = 200LL * 4;
            for (int frame = 0; frame < 5; ++frame) {
                solver.update2();
                for (long long cell = 0; cell < N; ++cell) hottest = std::max(hottest, solver.getVoxelValue(5 * N + cell));
            }
        }
    }
    RecordProperty("hottest_temperature", std::to_string(hottest));
    // The tube that warns stays below the threshold of before.
    if (!c.wedge && c.warns) {
        EXPECT_LT(hottest, 1.33);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    run.commands.event_log->flush();
    EXPECT_FALSE(run.commands.end.load()) << out;
    std::ifstream events_file(dir.file("Events.log"));
    const std::string events((std::istreambuf_iterator<char>(events_file)), std::istreambuf_iterator<char>());
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::string warning = "constant-weight model's shocks are more than 3 % off the ideal gas's";
    if (!c.warns) {
        EXPECT_EQ(count(out, "Warning: "), 0) << out;
        EXPECT_EQ(count(events, warning), 0) << events;
        return;
    }
    EXPECT_EQ(count(out, "Warning: after step "), 1) << out;
    EXPECT_EQ(count(out, warning), 1) << out;
    EXPECT_EQ(count(events, warning), 1) << events;
    // The cell it names lies at or past the nose (in the gas right of the
    // tube's diaphragm), and the step is a frame's last.
    const std::size_t at = out.find("Warning: after step ");
    int step = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Warning: after step %d: cell (%d, %d)", &step, &x, &y), 3) << out;
    EXPECT_EQ(step % steps_per_frame, 0);
    EXPECT_GE(x, c.first_x);
    EXPECT_NE(out.find("above 0.98"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Runs, HotCellWarning,
                         ::testing::Values(WarningCase{"mach_2_5_wedge", true, true, 2.0, 1.0, reference_temperature,
                                                       wedge.nose_x},
                                           WarningCase{"mach_2_shock_tube", false, true, 17.0, 1.4, 0.84, 100},
                                           WarningCase{"shock_tube_2_to_1", false, false, 2.0, 1.0, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
