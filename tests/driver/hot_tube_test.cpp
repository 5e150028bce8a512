// Hot shock tubes in double on the constant-weight kernel (T_MAX 2.2, a
// pressure ratio of 2, the low state at 1.6 to 2.2) with every kind of x edge.
// Each equilibrium solve starts from the multipliers its cell stored the step
// before (the initialisation stores those of the starting equilibrium): the
// tubes run, and the first step's solves are no longer than the second's.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "driver/Solver.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

constexpr double hot_t_max = 2.2;
constexpr unsigned hot_nx = 64, hot_ny = 4;  // the low state from column 32

struct HotTube {
    double low_t;  // temperature of the low state
    int wall_x;    // kind of the x edges (wall_boundaries.x)
};

std::string hotName(const ::testing::TestParamInfo<HotTube>& info)
{
    std::string name = "low_" + std::to_string(info.param.low_t) + "_x_kind_" + std::to_string(info.param.wall_x);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

class HotRun {
public:
    HotRun(TempDir& dir, const HotTube& c, int steps_per_frame) : state(dir)
    {
        state.load(SettingsText{64, 1, "double4_32a", "double", steps_per_frame},
                   shockTubeCaseYaml(hot_nx, hot_ny, hot_nx / 2, false, 2.0, hot_t_max / c.low_t, hot_t_max));
        Config& config = *state.commands.config;
        config.params.boundary_px_id = c.wall_x;
        config.v_inf_x = 0.0;  // both states at rest
        constants = std::make_unique<RunConstants>(config);
        solver = std::make_unique<Solver<double, double, double4, 2, 8>>(&state.commands);
        solver->initialize_default();
    }

    // Runs `frames` frames or until the run ends; the frames that ran.
    int frames(int n) { return runFrames(*solver, state.commands, n, output); }

    RunState state;
    std::unique_ptr<RunConstants> constants;
    std::unique_ptr<SolverBase> solver;
    std::string output;
};

class HotTubeTest : public ::testing::TestWithParam<HotTube> {};

// Before, each of these stopped in its first ten steps with "Invalid state ...
// has an infinite density": solves started from zero multipliers (every cell's
// first, every edge cell's always) wandered to the cap and were used.
TEST_P(HotTubeTest, RunsAHundredSteps)
{
    TempDir dir;
    HotRun run(dir, GetParam(), 1);  // the state checked after every step
    EXPECT_EQ(run.frames(100), 100);
    EXPECT_FALSE(run.state.commands.end.load()) << run.solver->stopMessage() << run.solver->deviceError();
    EXPECT_EQ(run.solver->stopMessage(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryEdgeKind, HotTubeTest,
                         ::testing::ValuesIn([] {
                             std::vector<HotTube> cases;
                             for (int kind : {1, 2, 3, 4}) {
                                 for (double t : {1.6, 1.826, 2.2}) cases.push_back({t, kind});
                             }
                             return cases;
                         }()),
                         hotName);

// The debug instance writes each bulk cell's Newton iterations to plane 6.
// Started from the stored starting multipliers, the first step's solves take
// about as many as the second's: at most a quarter more in all, and at the
// slowest cell (next to the jump, where the first step's state moves most)
// at most 4 more; from zero the slowest reached the cap (200).
TEST(HotTubeIterations, FirstStepSolvesTakeAboutAsManyAsTheSeconds)
{
    TempDir dir;
    HotRun run(dir, {1.6, 2}, 1);
    run.state.commands.DEBUG_SYMBOLS = true;
    const long long n = 1LL * hot_nx * hot_ny;
    double most[2] = {0, 0}, total[2] = {0, 0};
    for (int step = 0; step < 2; ++step) {
        ASSERT_EQ(run.frames(1), 1) << run.solver->stopMessage();
        for (long long c = 0; c < n; ++c) {
            const double it = run.solver->getVoxelValue(6 * n + c);
            most[step] = std::max(most[step], it);
            total[step] += it;
        }
    }
    RecordProperty("most_iterations_step_1", std::to_string(most[0]));
    RecordProperty("most_iterations_step_2", std::to_string(most[1]));
    EXPECT_GT(most[1], 0.0);
    EXPECT_LE(most[0], most[1] + 4) << "step 1 " << most[0] << ", step 2 " << most[1];
    EXPECT_LE(total[0], total[1] * 1.25) << "step 1 " << total[0] << ", step 2 " << total[1];
}

// The state cells of the x edges (kind 2: the high state on the left, the low
// one on the right) start their solves from the multipliers they stored, as
// the bulk does: the debug instance writes their iterations to plane 6 too, and
// at the first step none takes more than the slowest bulk cell (from zero the
// hot edge states run away and restart, at the cap).
TEST(HotTubeIterations, EdgeCellsFirstStepSolvesTakeNoMoreThanTheBulks)
{
    TempDir dir;
    HotRun run(dir, {1.6, 2}, 1);
    run.state.commands.DEBUG_SYMBOLS = true;
    const long long n = 1LL * hot_nx * hot_ny;
    ASSERT_EQ(run.frames(1), 1) << run.solver->stopMessage();
    double edge = 0, bulk = 0;
    for (long long c = 0; c < n; ++c) {
        const long long x = c % hot_nx;
        const double it = run.solver->getVoxelValue(6 * n + c);
        if (x < 3 || x > static_cast<long long>(hot_nx) - 4) {
            edge = std::max(edge, it);
        } else {
            bulk = std::max(bulk, it);
        }
    }
    RecordProperty("most_iterations_edge", std::to_string(edge));
    RecordProperty("most_iterations_bulk", std::to_string(bulk));
    EXPECT_LE(edge, bulk) << "edge " << edge << ", bulk " << bulk;
}

}  // namespace
