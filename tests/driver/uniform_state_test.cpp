// End to end through the Solver: a uniform gas, at rest or moving, at the
// reference temperature and at two others inside the positive-weight range,
// stays uniform on both step kernels, edge columns included; and the per-frame
// state check ends a temperature-dependent run whose temperature leaves that
// range, naming the step, a cell and the range, while a constant-weight run
// goes on.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "driver/Solver.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

constexpr double T0 = 0.697954;

struct Gas {
    double rho, ux, T;
};

struct UniformCase {
    bool dynamic_weights;
    bool single_precision;
    double T;
    double ux;
};

std::string label(const UniformCase& c)
{
    return std::string(c.dynamic_weights ? "dynamic" : "constant") + (c.single_precision ? " float" : " double") +
           " T " + std::to_string(c.T) + " ux " + std::to_string(c.ux);
}

// A run on nx x ny cells whose starting state the test sets: the left (high)
// state everywhere unless `split` cells start in the low one.
class LatticeRun {
public:
    LatticeRun(TempDir& dir, bool dynamic_weights, bool single, unsigned nx, unsigned ny, int split, double p_ratio,
        double t_ratio, double t_max, double ux, int steps_per_frame)
        : state(dir), dynamic(dynamic_weights)
    {
        state.load(SettingsText{64, 1, single ? "float4" : "double4_32a", single ? "float" : "double",
                                steps_per_frame},
                   shockTubeCaseYaml(nx, ny, split, dynamic_weights, p_ratio, t_ratio, t_max));
        Config& config = *state.commands.config;
        config.v_inf_x = ux;
        config.params.noseX = (nx - 0.5) / nx;  // the wedge of the temperature-dependent kernel off the lattice
        constants = std::make_unique<RunConstants>(config);
        if (single) {
            solver = std::make_unique<Solver<float, float, float4, 2, 8>>(&state.commands);
        } else {
            solver = std::make_unique<Solver<double, double, double4, 2, 8>>(&state.commands);
        }
        solver->initialize_default();
    }

    void frames(int n) { runFrames(*solver, state.commands, n, output, dynamic); }

    RunState state;
    bool dynamic;
    std::unique_ptr<RunConstants> constants;
    std::unique_ptr<SolverBase> solver;
    std::string output;
};

class UniformStateTest : public ::testing::TestWithParam<UniformCase> {};

TEST_P(UniformStateTest, StaysUniformEdgesIncluded)
{
    const UniformCase& c = GetParam();
    constexpr unsigned nx = 64, ny = 4;
    TempDir dir;
    // Both starting states equal: density ratio 1, temperature ratio 1; the
    // split at 0 puts every cell into the low state, which is at rest, so the
    // moving case splits beyond the lattice to start every cell in the high one.
    const int split = c.ux != 0.0 ? static_cast<int>(nx) : 0;
    LatticeRun run(dir, c.dynamic_weights, c.single_precision, nx, ny, split, 1.0, 1.0, c.T, c.ux, 10);
    run.frames(4);
    ASSERT_FALSE(run.state.commands.end.load()) << run.solver->deviceError() << run.output;

    // Solver tolerance: the equilibrium's Newton tolerance (5e-6 in float) at
    // most once per step over the 40 steps; double keeps far below its bound.
    const double tol = c.single_precision ? 40 * 5e-6 : 1e-10;
    const long long n = static_cast<long long>(nx) * ny;
    double worst[3] = {0, 0, 0};
    for (long long cell = 0; cell < n; ++cell) {
        const double rho = run.solver->getVoxelValue(2 * n + cell);
        const double ux = run.solver->getVoxelValue(3 * n + cell);
        const double uy = run.solver->getVoxelValue(4 * n + cell);
        const double T = run.solver->getVoxelValue(5 * n + cell);
        worst[0] = std::max(worst[0], std::abs(rho - 1.0));
        worst[1] = std::max({worst[1], std::abs(ux - c.ux), std::abs(uy)});
        worst[2] = std::max(worst[2], std::abs(T / c.T - 1.0));
    }
    EXPECT_LT(worst[0], tol) << "density";
    EXPECT_LT(worst[1], tol) << "velocity";
    EXPECT_LT(worst[2], tol) << "temperature";
    RecordProperty("largest_density_change", std::to_string(worst[0]));
}

std::vector<UniformCase> uniformCases()
{
    std::vector<UniformCase> cases;
    for (bool dynamic : {false, true}) {
        for (bool single : {false, true}) {
            for (double T : {T0, 0.5, 1.2}) {
                for (double ux : {0.0, 0.3}) cases.push_back({dynamic, single, T, ux});
            }
        }
    }
    return cases;
}

std::string uniformName(const ::testing::TestParamInfo<UniformCase>& info)
{
    std::string name = std::to_string(info.index) + "_" + label(info.param);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(States, UniformStateTest, ::testing::ValuesIn(uniformCases()), uniformName);

// A uniform float gas next to the constant-weight model's limits, hot (|u|^2 +
// 2T of 17.6, 17.8 and 17.9 at rest) and cold (ux 1.5 at T 0.13 and 0.127,
// where the lattice holds no state colder than 0.125): its solves stall on the
// round-off of float, and the run goes on for 50 steps with its state held to
// that round-off. Beyond the hot limit (T 9.05 at rest) no equilibrium exists:
// the run stops.
struct BorderCase {
    double T, ux;
    bool runs;
    bool under_sanitizers;  // stalled solves are slow: the sanitizer builds run two rows
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif

class FloatBorderTest : public ::testing::TestWithParam<BorderCase> {};

TEST_P(FloatBorderTest, RunsInsideTheLimitsAndStopsBeyond)
{
    const BorderCase& c = GetParam();
    if (sanitized_build && !c.under_sanitizers) GTEST_SKIP() << "one hot row and the stop run under the sanitizers";
    constexpr unsigned nx = 64, ny = 3;
    TempDir dir;
    LatticeRun run(dir, false, true, nx, ny, c.ux != 0.0 ? static_cast<int>(nx) : 0, 1.0, 1.0, c.T, c.ux, 1);
    run.frames(50);
    if (!c.runs) {
        EXPECT_TRUE(run.state.commands.end.load()) << run.output;
        EXPECT_NE(run.solver->stopMessage().find("no equilibrium exists"), std::string::npos)
            << run.solver->stopMessage();
        return;
    }
    ASSERT_FALSE(run.state.commands.end.load()) << run.solver->stopMessage() << run.solver->deviceError();
    const long long n = static_cast<long long>(nx) * ny;
    // The solves end on the cell's density, and on its momentum and energy
    // within a few 1e-6 of their scale, so the state stays within 1e-4 in 50
    // steps (measured: density 7e-5 at T 8.8, next to the x edges that hold
    // the state; velocity 5e-6, temperature 1.5e-5), where solves that ended
    // up to 3e-4 off let it drift by 5e-4 (density) and 1.5e-3 (velocity) at
    // T 8.95; the velocity is measured against the thermal speed.
    const double speed = std::sqrt(c.T + c.ux * c.ux);
    double worst[3] = {0, 0, 0};
    for (long long cell = 0; cell < n; ++cell) {
        worst[0] = std::max(worst[0], std::abs(run.solver->getVoxelValue(2 * n + cell) - 1.0));
        worst[1] = std::max({worst[1], std::abs(run.solver->getVoxelValue(3 * n + cell) - c.ux) / speed,
                             std::abs(run.solver->getVoxelValue(4 * n + cell)) / speed});
        worst[2] = std::max(worst[2], std::abs(run.solver->getVoxelValue(5 * n + cell) / c.T - 1.0));
    }
    EXPECT_LT(worst[0], 3e-4) << "density";
    EXPECT_LT(worst[1], 1e-4) << "velocity over the thermal speed";
    EXPECT_LT(worst[2], 1e-4) << "temperature";
}

INSTANTIATE_TEST_SUITE_P(ConstantWeightFloat, FloatBorderTest,
                         ::testing::Values(BorderCase{8.8, 0.0, true, false}, BorderCase{8.9, 0.0, true, true},
                                           BorderCase{8.95, 0.0, true, false}, BorderCase{0.13, 1.5, true, false},
                                           BorderCase{0.127, 1.5, true, false}, BorderCase{9.05, 0.0, false, true}),
                         [](const ::testing::TestParamInfo<BorderCase>& info) {
                             std::string name = "T_" + std::to_string(info.param.T) + "_ux_" +
                                                std::to_string(info.param.ux);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A tube whose low state starts outside the positive-weight range, below it
// (a pressure ratio of 2 at temperature ratio 2.5: 0.279) or above it (the high
// state at 1.9, the low one at 1.9 / 1.2 = 1.58 inside). The temperature-
// dependent kernel's weights turn negative there: the first frame's check ends
// its run with a message naming the step, a cell of that state and the range;
// no further frame runs. The constant-weight kernel's weights stay those of
// the reference temperature: it runs on, with finite positive states.
class TemperatureRangeTest : public ::testing::TestWithParam<std::tuple<bool, bool, bool>> {};

TEST_P(TemperatureRangeTest, OnlyTheTemperatureDependentRunStopsOutsideTheRange)
{
    const auto [dynamic, single, hot] = GetParam();
    constexpr unsigned nx = 64, ny = 4;
    constexpr int split = 32;
    TempDir dir;
    LatticeRun run(dir, dynamic, single, nx, ny, split, 2.0, hot ? 1.2 : 2.5, hot ? 1.9 : T0, 0.0, 5);
    run.frames(3);
    const std::string message = run.solver->stopMessage();
    EXPECT_EQ(run.solver->deviceError(), "");
    if (!dynamic) {
        EXPECT_FALSE(run.state.commands.end.load()) << message;
        EXPECT_EQ(message, "");
        for (long long c = 0; c < 4LL * nx * ny; ++c) {
            const double v = run.solver->getVoxelValue(2LL * nx * ny + c);
            ASSERT_TRUE(std::isfinite(v)) << c;
            if (c < nx * ny || c >= 3LL * nx * ny) { ASSERT_GT(v, 0.0) << c; }  // density, temperature
        }
        return;
    }
    ASSERT_TRUE(run.state.commands.end.load()) << run.output;
    EXPECT_EQ(message.rfind("Temperature out of range after step 5: cell (", 0), 0u) << message;
    // A cell of the state outside the range, away from the kernel's open columns.
    std::smatch cell;
    ASSERT_TRUE(std::regex_search(message, cell, std::regex(R"(cell \((\d+), (\d+)\))"))) << message;
    const int x = std::stoi(cell[1]);
    EXPECT_GE(x, hot ? 3 : split - 2);
    EXPECT_LT(x, hot ? split + 2 : static_cast<int>(nx) - 3);
    EXPECT_LT(std::stoi(cell[2]), static_cast<int>(ny));
    EXPECT_NE(message.find("outside 0.3675 < T < 1.6325 where every lattice weight is positive; the run stops"),
              std::string::npos)
        << message;
    EXPECT_NE(run.output.find(message), std::string::npos) << "the message is printed";
}

INSTANTIATE_TEST_SUITE_P(BothKernels, TemperatureRangeTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool()));

// The obstacle's solid cells carry NaN by design and are not checked: a gas at
// rest around the wedge runs on.
TEST(TemperatureRangeCheck, SolidObstacleCellsAreNotChecked)
{
    for (bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "dynamic weights" : "constant weights");
        TempDir dir;
        RunState state(dir);
        state.load(SettingsText{64, 1, "double4_32a", "double", 2}, shockTubeCaseYaml(64, 32, 0, dynamic, 1.0, 1.0));
        Config& config = *state.commands.config;
        config.boundary_enable = true;  // the constant-weight kernel's wedge (the other always has it)
        config.default_boundary = true;
        config.params.noseX = 0.25;
        config.params.noseY = 0.5;
        config.params.width = 40;  // nose at (16, 16), half-height 15 at the base
        config.params.height = 30;
        config.v_inf_x = 0.0;
        const RunConstants constants(config);
        std::unique_ptr<SolverBase> solver = std::make_unique<Solver<double, double, double4, 2, 8>>(&state.commands);
        solver->initialize_default();
        ::testing::internal::CaptureStdout();
        for (int f = 0; f < 2; ++f) dynamic ? solver->update3() : solver->update2();
        const std::string out = ::testing::internal::GetCapturedStdout();
        // A solid cell well inside the wedge holds NaN, and the run goes on.
        const long long n = 64 * 32, solid = 64 * 16 + 16 + 20;
        ASSERT_TRUE(std::isnan(solver->getVoxelValue(5 * n + solid)));
        EXPECT_FALSE(state.commands.end.load()) << solver->stopMessage() << out;
    }
}

}  // namespace
