// What the panels show of the run, against the run's own state.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "driver/SolverBase.h"
#include "interactive/run_readouts.h"

namespace {

struct EtaCase {
    const char* what;
    SolverType type;
    std::int32_t exit_us;  // -1: no end event
    bool execute;
    double solver_us;
    double frame_ms;
    std::int64_t runs_per_frame;
    std::optional<double> seconds;
};

TEST(RunReadouts, RemainingSecondsComeFromTheSolverTimeStillToGo)
{
    // dt is 2 us throughout.
    const EtaCase cases[] = {
        // 60 us left at 3 steps (6 us) a frame: 10 frames of 20 ms.
        {"2-D, under way", Solver2D, 100, true, 40.0, 20.0, 3, 0.2},
        // The first frame of a long case: nearly all of it still to go.
        {"2-D, first frame", Solver2D, 20000, true, 4.0, 5.0, 2, (20000.0 - 4.0) / 4.0 * 0.005},
        {"2-D, end passed", Solver2D, 100, true, 104.0, 20.0, 3, 0.0},
        {"2-D, no end event", Solver2D, -1, true, 40.0, 20.0, 3, std::nullopt},
        {"2-D, stopped", Solver2D, 100, false, 40.0, 20.0, 3, std::nullopt},
        {"2-D, no frame timed yet", Solver2D, 100, true, 0.0, 0.0, 3, std::nullopt},
        // One step a frame whatever runs_per_frame says, and the run's own end.
        {"1-D, end event first", Solver1D, 100, true, 40.0, 20.0, 3, 30 * 0.02},
        {"1-D, fixed end first", Solver1D, 9000, true, end_of_1d_run_us - 20.0, 20.0, 3, 10 * 0.02},
        {"1-D, no end event", Solver1D, -1, true, end_of_1d_run_us - 20.0, 20.0, 3, 10 * 0.02},
    };
    for (const EtaCase& c : cases) {
        CommandBuffer cb;
        auto config = std::make_shared<Config>();
        config->type = c.type;
        config->params.dt = 2e-6;
        config->exit_step = c.exit_us;
        cb.config = config;
        cb.execute = c.execute;
        cb.solverTime = c.solver_us;
        cb.runtime = c.frame_ms;
        cb.runs_per_frame = c.runs_per_frame;
        const std::optional<double> got = remaining_seconds(cb);
        ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.what;
        if (got) { EXPECT_NEAR(*got, *c.seconds, 1e-12) << c.what; }
        if (!got) { EXPECT_EQ(eta_text(cb), "-") << c.what; }
        if (c.seconds == 0.2) { EXPECT_EQ(eta_text(cb), "0.2 s"); }
    }
    EXPECT_EQ(remaining_seconds(CommandBuffer{}), std::nullopt);  // no case
}

TEST(RunReadouts, TextsAndNames)
{
    EXPECT_EQ(solver_time_text(326.2), "3.262e-04 s");  // the solver time is kept in microseconds
    EXPECT_EQ(solver_time_text(0.0), "0.000e+00 s");

    const struct {
        precisionMode mode;
        const char* name;
    } precisions[] = {{float_16, "fp16"}, {float_32, "fp32"}, {float32_4, "fp32"},
                      {float_64, "fp64"}, {double64_4_16a, "fp64"}, {double64_4_32a, "fp64"}};
    for (const auto& p : precisions) EXPECT_STREQ(precision_name(p.mode), p.name) << p.mode;

    EXPECT_EQ(shown_field_name(-1), "None");
    EXPECT_EQ(shown_field_name(1), "density");
    EXPECT_EQ(shown_field_name(6), "v");
    EXPECT_EQ(shown_field_name(9), "plane 9");
}

}  // namespace
