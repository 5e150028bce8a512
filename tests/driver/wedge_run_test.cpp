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
#include <regex>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "driver/Solver.h"
#include "oblique_shock.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/constants/positive_weights.h"
#include "run_constants.h"
#include "run_fixture.h"
#include "wedge_case.h"

namespace {

using namespace oblique_shock;

constexpr double reference_temperature = 0.697954;
// Mach 2.5 at the reference temperature: 2.5 sqrt(1.4 T).
constexpr double v_inf = 2.4713;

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
    run.load(SettingsText{16, 8, "float4", "float", steps_per_frame}, wedgeCaseYaml(c, v_inf, reference_temperature));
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
    // The case places the nose exactly (noseX written in full), so the base
    // lies on column nose_x + width, its rows ending at +-height/2.
    const dim3 dims(c.nx, c.ny, 1);
    auto inWedge = [&](int X, int Y) {
        const int x = c.nose_x + X, y = int(c.ny / 2) + Y;
        return Pipeline2D::classifyWedge(Pipeline2D::wedgeFrame<double>(x, y, dims, &run.commands.config->params),
                                         Pipeline2D::WEDGE_BAND_WIDTH)
            .x;
    };
    for (int Y : {0, c.height / 2, -c.height / 2}) ASSERT_TRUE(inWedge(c.width, Y)) << "base, Y " << Y;
    ASSERT_FALSE(inWedge(c.width + 1, 0));
    ASSERT_FALSE(inWedge(c.width, c.height / 2 + 1));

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

// Outside the region where the constant-weight model stays within 3 % of the
// ideal gas the per-frame check warns once, naming the step, the cell and the
// limit it passes, on stdout and in the run's Events.log, and the run goes on.
// The limits (tests/physics/constant_weight_model_test): hotter than 0.98,
// where its Mach 2 shocks pass 3 % (speed, density behind); colder than 0.42
// or faster than |u| + 2.5 sqrt(T) = 3.4, where its sound speeds in a run
// reach 3 % off. The Mach 2.5 wedge's free stream (0.698, |u| 2.47: 4.56) is outside
// from the start. A tube (17:1 in density, the gas on the left 1.4 times as
// hot, at 0.84) drives a Mach 2 shock into gas at 0.6: behind it the exact
// state is at 1.01, |u| 1.15, outside on both counts (its hottest cell 1.02);
// 1.33, the threshold before, let it through without a word. A 2:1 tube at
// the reference temperature (the built-in shock tube's, hottest 0.78) or at
// 0.5 (its rarefaction no colder than 0.45) stays inside, and so does the
// wedge study's tube (3:1 in density, 1.5 times as hot: Mach 1.42 into gas at
// 0.465). A stream at 0.6 moving at 2.3 (4.24) is too fast with no cell
// above 0.98; at 1.3 (3.24) it is inside; gas at rest at 0.35 is too cold and
// at 1.1 too hot. The tubes' edge columns hold their states at rest.
enum class Setup { Wedge, Tube, Stream };

struct WarningCase {
    const char* name;
    Setup setup;
    const char* warning;  // a phrase of the one warning; nullptr: none
    double p_ratio = 2.0, t_ratio = 1.0, t_max = reference_temperature;  // the tube's (P_ratio is in density)
    double speed = 0.0;  // the stream's (at t_max)
    int first_x = 0;     // the warned cell lies at or right of this column
};

constexpr const char* kHot = "above 0.98: hotter than this the constant-weight model's shocks are more than 3 % off";
constexpr const char* kCold = "below 0.42: colder than this the constant-weight model's sound speed is more than 3 % off";
constexpr const char* kFast = "beyond |u| + 2.5 sqrt(T) = 3.4 the constant-weight model's sound speeds reach 3 % off";
constexpr const char* kAny = "3 % off the ideal gas's";

class RangeWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(RangeWarning, OnceWhenACellLeavesTheRangeAndTheRunGoesOn)
{
    const WarningCase c = GetParam();
    TempDir dir;
    RunState run(dir);
    const std::string case_text =
        c.setup == Setup::Wedge    ? wedgeCaseYaml(wedge, v_inf, reference_temperature)
        : c.setup == Setup::Stream ? wedgeCaseYaml(wedge, c.speed, c.t_max, false)
                                   // Both edges' states at rest, as in the built-in tubes.
                                   : shockTubeCaseYaml(200, 4, 100, false, c.p_ratio, c.t_ratio, c.t_max) +
                                         "v_inf_x: 0.0\n";
    run.load(SettingsText{16, 8, "float4", "float", steps_per_frame}, case_text);
    run.commands.event_log = make_file_logger("hot_cell_events", dir.file("Events.log"), true);
    const RunConstants constants(*run.commands.config);
    ::testing::internal::CaptureStdout();
    double hottest = 0;  // of the tube, over the frames
    {
        // float on the wedge and the stream, double on the tube (the case files' precisions).
        if (c.setup != Setup::Tube) {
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
    // The tubes that warn stay below the threshold of before.
    if (c.setup == Setup::Tube && c.warning) {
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
    if (!c.warning) {
        EXPECT_EQ(count(out, "Warning: "), 0) << out;
        EXPECT_EQ(count(events, kAny), 0) << events;
        return;
    }
    EXPECT_EQ(count(out, "Warning: after step "), 1) << out;
    EXPECT_EQ(count(out, c.warning), 1) << out;
    // Its values (the cell's temperature and speed, as float holds them) in at
    // most 6 significant digits.
    const std::size_t line = out.find("Warning: after step ");
    const std::string warning = out.substr(line, out.find('\n', line) - line);
    const std::regex decimal(R"([0-9]+\.[0-9]+)");
    for (auto it = std::sregex_iterator(warning.begin(), warning.end(), decimal); it != std::sregex_iterator(); ++it) {
        std::string digits = it->str();
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        digits.erase(0, digits.find_first_not_of('0'));
        EXPECT_LE(digits.size(), 6u) << it->str() << " in " << warning;
    }
    EXPECT_EQ(count(events, c.warning), 1) << events;
    // The cell it names lies at or past the nose (in the gas right of the
    // tube's diaphragm), and the step is a frame's last.
    const std::size_t at = out.find("Warning: after step ");
    int step = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Warning: after step %d: cell (%d, %d)", &step, &x, &y), 3) << out;
    EXPECT_EQ(step % steps_per_frame, 0);
    EXPECT_GE(x, c.first_x);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RangeWarning,
    ::testing::Values(WarningCase{"mach_2_5_wedge", Setup::Wedge, kFast},
                      WarningCase{"mach_2_shock_tube", Setup::Tube, kAny, 17.0, 1.4, 0.84, 0.0, 100},
                      WarningCase{"shock_tube_2_to_1", Setup::Tube, nullptr, 2.0, 1.0, reference_temperature},
                      WarningCase{"shock_tube_2_to_1_at_0_5", Setup::Tube, nullptr, 2.0, 1.0, 0.5},
                      WarningCase{"wedge_study_tube", Setup::Tube, nullptr, 3.0, 1.5, reference_temperature},
                      WarningCase{"fast_cold_stream", Setup::Stream, kFast, 1.0, 1.0, 0.6, 2.3},
                      WarningCase{"stream_inside", Setup::Stream, nullptr, 1.0, 1.0, 0.6, 1.3},
                      WarningCase{"cold_gas_at_rest", Setup::Stream, kCold, 1.0, 1.0, 0.35, 0.0},
                      WarningCase{"hot_gas_at_rest", Setup::Stream, kHot, 1.0, 1.0, 1.1, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
