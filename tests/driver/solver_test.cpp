// The solver factory and the per-frame updates of the solver: step counts and
// solver time, the 1-D time limit, probe sampling on odd steps, paused frames,
// and exports through the solver.

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "config/name_maps.h"
#include "config/logger.h"
#include "driver/Solver.h"
#include "driver/StaticProbe.h"
#include "driver/dispatchPrecision.h"
#include "driver/initializeEvents.h"
#include "hdf5_reader.h"
#include "platform/cpu/executor.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

using Solver1D_t = Solver<double, double, double4, 1, 7>;
using Solver2Df = Solver<float, float, float4, 2, 8>;
using Solver2Dd = Solver<double, double, double4, 2, 8>;

// Each case sets only the solver type and the compute and DRAM precision modes on an empty Config
// and SettingsConfig. It then checks which Solver instantiation dispatchPrecision builds. For the
// five unsupported combinations it checks that the call throws, leaves the pointer null and logs a
// single line. These include 3-D and the double64_4_16a storage mode.
TEST(DispatchPrecisionTest, DimensionAndPrecisionsPickTheInstance)
{
    TempDir dir;
    // Made also indexes line[] below, where None maps to the empty string; None cases never reach
    // it because they continue first.
    enum Made { None, OneD, TwoDFloat, TwoDDouble };
    struct Case {
        SolverType type;
        precisionMode compute, storage;
        Made made;
    };
    const std::vector<Case> cases = {
        {Solver1D, float_64, double64_4_32a, OneD},
        {Solver2D, float_32, float32_4, TwoDFloat},
        {Solver2D, float_64, double64_4_32a, TwoDDouble},
        {Solver2D, float_64, float32_4, None},
        {Solver1D, float_32, float32_4, None},
        {Solver2D, float_32, double64_4_32a, None},
        {Solver3D, float_64, double64_4_32a, None},
        {Solver2D, float_64, double64_4_16a, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.compute << " " << c.storage);
        CommandBuffer commands;
        commands.config = std::make_shared<Config>();
        commands.settings = std::make_shared<SettingsConfig>();
        commands.config->type = c.type;
        commands.settings->precision_modes[ComputeType] = c.compute;
        commands.settings->precision_modes[DRAMType] = c.storage;
        auto log = make_file_logger("dispatch_test", dir.file("Runtime.log"), true);
        // The "%v" pattern leaves only the message text in the log, so the file can be compared
        // word for word.
        log->set_pattern("%v");
        std::unique_ptr<SolverBase> solver;
        ::testing::internal::CaptureStdout();
        if (c.made == None) {
            try {
                // If this call returns instead of throwing, ADD_FAILURE records it, and the stdout
                // capture is still released after the catch.
                dispatchPrecision(commands, solver, log);
                ADD_FAILURE() << "dispatched";
            } catch (const std::runtime_error& e) {
                // The reason, with the words of the settings file.
                const std::string what = e.what();
                // rfind at position 0 tests for a prefix: 0 means the message starts with this
                // text.
                EXPECT_EQ(what.rfind("Error dispatching solver. No solver serves a ", 0), 0u) << what;
                // The reverse map turns the enum values back into the words a settings file uses,
                // so the message names the settings as the user wrote them.
                EXPECT_NE(what.find("runtime.precision.DRAM " + compute_precision_reverse_map.at(c.storage) +
                                    " and runtime.precision.compute " + compute_precision_reverse_map.at(c.compute)),
                          std::string::npos)
                    << what;
            }
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(solver, nullptr);
            // The log line gives the type and both modes as their integer enum values, not their
            // settings-file words.
            const std::string expected = "No matching solver was dispatched for type=" +
                                         std::to_string(static_cast<int>(c.type)) + " computeMode=" +
                                         std::to_string(static_cast<int>(c.compute)) + " storageMode=" +
                                         std::to_string(static_cast<int>(c.storage)) +
                                         ". Check that the corresponding GENERATE_FP*_CODE_* macro is defined for "
                                         "this build.\n";
            EXPECT_EQ(readText(dir.file("Runtime.log")), expected);
            continue;
        }
        dispatchPrecision(commands, solver, log);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Dispatching Solver...Done!\n");
        ASSERT_NE(solver, nullptr);
        // Exactly one of the three casts may succeed, and which one must match made.
        EXPECT_EQ(dynamic_cast<Solver1D_t*>(solver.get()) != nullptr, c.made == OneD);
        EXPECT_EQ(dynamic_cast<Solver2Df*>(solver.get()) != nullptr, c.made == TwoDFloat);
        EXPECT_EQ(dynamic_cast<Solver2Dd*>(solver.get()) != nullptr, c.made == TwoDDouble);
        // The dispatched solver keeps the address of the CommandBuffer it was built from.
        EXPECT_EQ(solver->getCommandBufferPtr(), &commands);
        const char* line[] = {"", "Dispatching Solver1D (FP64)\n", "Dispatching Solver2D (FP32)\n",
                              "Dispatching Solver2D (FP64)\n"};
        // Flushing before reading the file makes sure the dispatch line has reached the disk.
        log->flush();
        EXPECT_EQ(readText(dir.file("Runtime.log")), line[c.made]);
    }
}

class OneDimensionalSolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 128-cell line is one or two blocks: one worker avoids waking all cores
        // thousands of times (results do not depend on the worker count).
        platform::cpu::set_workers(1);
        run.load(SettingsText{64, 1, "double4_32a", "double"}, pulseCaseYaml(128));
        solver = std::make_unique<Solver1D_t>(&run.commands);
        ::testing::internal::CaptureStdout();  // the initialisation prints beta
        solver->initialize_default();
        ::testing::internal::GetCapturedStdout();
        dt = run.commands.config->params.dt;
    }
    void TearDown() override { platform::cpu::set_workers(0); }

    TempDir dir;
    // dir is declared before run, so it exists when RunState's constructor opens Runtime.log
    // inside it.
    RunState run{dir};
    std::unique_ptr<SolverBase> solver;
    double dt = 0;
};

TEST_F(OneDimensionalSolverTest, OneStepPerFrameAndAPausedFrameDoesNothing)
{
    // The loop runs ten frames, and ten steps result even though runs_per_frame is 5: the 1-D
    // solver takes one step per frame.
    run.commands.runs_per_frame = 5;  // not consulted in 1-D
    for (int frame = 0; frame < 10; ++frame) solver->update2();
    EXPECT_EQ(run.commands.step_id, 10);
    EXPECT_DOUBLE_EQ(solver->getSolverTime(), 1e6 * 10 * dt);

    // With execute false both update paths return at once, with no output and the step count and
    // time left where they were.
    run.commands.execute = false;
    ::testing::internal::CaptureStdout();
    solver->update2();
    solver->update3();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(run.commands.step_id, 10);
    EXPECT_DOUBLE_EQ(solver->getSolverTime(), 1e6 * 10 * dt);
}

// Finds the smallest step count whose time exceeds 6713 µs. It then checks that end stays false
// for every earlier frame, turns true on exactly that frame, and that step_id equals that count.
TEST_F(OneDimensionalSolverTest, RunEndsAfterTheFirstFrameBeyond6713Microseconds)
{
    // The first step count whose time, count · dt in microseconds, exceeds 6713.
    long long last = 1;
    while (1e6 * (static_cast<double>(last) * dt) <= 6713.0) ++last;
    // Guards against the limit being reached within the first few frames, which would make the
    // per-frame check meaningless.
    ASSERT_GT(last, 100);
    for (long long frame = 1; frame < last; ++frame) {
        solver->update2();
        ASSERT_FALSE(run.commands.end.load()) << "frame " << frame << " at " << solver->getSolverTime();
    }
    solver->update2();
    EXPECT_TRUE(run.commands.end.load());
    EXPECT_GT(solver->getSolverTime(), 6713.0);
    EXPECT_EQ(run.commands.step_id, last);
}

TEST_F(OneDimensionalSolverTest, ProbesSampleOnOddStepsOnly)
{
    registerStaticProbe(run.commands, 64, "p64.txt", dir.prefix());
    registerStaticProbe(run.commands, 3, "p3.txt", dir.prefix());
    // Seven frames give step ids 0 to 6, so the odd steps 1, 3 and 5 each add one sample row per
    // probe.
    for (int frame = 0; frame < 7; ++frame) solver->update2();  // step ids 0..6

    for (const char* name : {"p64.txt", "p3.txt"}) {
        std::istringstream text(readText(dir.file(name)));
        std::string line;
        int header = 0;
        std::vector<double> times;
        while (std::getline(text, line)) {
            // Lines starting with '#' are header lines; each probe file is expected to have five.
            if (line.rfind("#", 0) == 0) {
                ++header;
                continue;
            }
            std::istringstream columns(line);
            double t, rho, u, v, p;
            // The columns are time, density, two velocities and pressure; the second velocity is 0
            // on a line.
            ASSERT_TRUE(columns >> t >> rho >> u >> v >> p) << line;
            times.push_back(t);
            EXPECT_EQ(v, 0.0);
            EXPECT_GT(rho, 1.0) << "density in kg/m^3 near the reference";
        }
        EXPECT_EQ(header, 5) << name;
        // Sampled before the swap of steps 1, 3 and 5, at the time of 2, 4 and 6 steps.
        ASSERT_EQ(times.size(), 3u) << name;
        // Row i comes from step 2i+1 and carries the time of 2(i+1) steps: row 0 is taken at step
        // 1 and records 2·dt.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(times[i], 2.0 * (i + 1) * dt, 1e-18) << name;
    }
}

TEST_F(OneDimensionalSolverTest, ExportWritesTheOneDimensionalPlanes)
{
    solver->update2();
    const std::string path = dir.file("line.h5");
    ::testing::internal::CaptureStdout();
    solver->exportFields(path);
    ::testing::internal::GetCapturedStdout();
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    const H5Dataset density = readDataset(file, "density");
    // A 1-D export stores density as one row of 128 cells.
    EXPECT_EQ(density.dims, (std::vector<hsize_t>{1, 128}));
    for (float rho : density.values) EXPECT_NEAR(rho, 1.0, 1e-3);  // reference density 1, a small pulse
    EXPECT_EQ(readDataset(file, "velocity").values.size(), 128u);
    EXPECT_EQ(readDataset(file, "temperature").values.size(), 128u);
    EXPECT_EQ(readDataset(file, "pressure").values.size(), 128u);
    H5Fclose(file);
}

TEST(TwoDimensionalSolverTest, PausedFramePrintsNothingAndAdvancesNothing)
{
    TempDir dir;
    RunState run(dir);
    // A 64×8 tube split at column 32, using the case file's default 2:1 pressure ratio.
    run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 8, 32));
    Solver2Dd solver(&run.commands);
    solver.initialize_default();
    run.commands.execute = false;
    ::testing::internal::CaptureStdout();
    solver.update2();
    solver.update3();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(run.commands.step_id, 0);
    EXPECT_EQ(solver.getSolverTime(), 0.0);
}

TEST(TwoDimensionalSolverTest, ExportAfterInitialisationHoldsTheTwoStates)
{
    TempDir dir;
    RunState run(dir);
    run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 8, 32, false, 2.0, 1.0));
    Solver2Dd solver(&run.commands);
    solver.initialize_default();
    const std::string path = dir.file("frame.h5");
    ::testing::internal::CaptureStdout();
    solver.exportFields(path);
    ::testing::internal::GetCapturedStdout();
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    // variables[1] is taken as rho0; the export scales density by 4·rho0, so the high state reads
    // 1 and the low state reads 1/p_ratio = 0.5.
    const double rho0 = run.commands.config->params.variables[1];
    const H5Dataset density = readDataset(file, "density");
    ASSERT_EQ(density.values.size(), 64u * 8u);
    // Row 3 at column 5 lies in the high state, and at column 60 in the low state.
    EXPECT_NEAR(density.values[3 * 64 + 5] / (4.0 * rho0), 1.0, 1e-6);
    EXPECT_NEAR(density.values[3 * 64 + 60] / (4.0 * rho0), 0.5, 1e-6);
    const H5Dataset gradient = readDataset(file, "density_gradient");
    EXPECT_EQ(gradient.values[3 * 64 + 10], 0.0f);  // flat away from the split
    // Columns 31 and 32 straddle the split, so the density gradient there is nonzero, unlike the
    // flat column 10.
    EXPECT_GT(gradient.values[3 * 64 + 31] + gradient.values[3 * 64 + 32], 0.0f);
    H5Fclose(file);

    // A missing folder is made; one under a file cannot be.
    std::ofstream(dir.file("plain")) << "a file where a folder would be";
    ::testing::internal::CaptureStdout();
    // A folder cannot be created under a regular file, so the export throws.
    EXPECT_THROW(solver.exportFields(dir.file("plain/folder.h5")), std::runtime_error);
    ::testing::internal::GetCapturedStdout();
    run.commands.settings.reset();  // the solver log keeps its own share
    // The failed path must appear in Simulation.log.
    EXPECT_NE(readText(dir.file("Simulation.log")).find(dir.file("plain/folder.h5")), std::string::npos);
}

// Frames of the staged 2-D solver on a small shock tube: steps per frame,
// temperature-dependent weights, precision.
class TwoDimensionalFramesTest : public ::testing::TestWithParam<std::tuple<int, bool, bool>> {
protected:
    void start(bool dynamic_weights, bool single = false)
    {
        run.load(single ? SettingsText{8, 8, "float4", "float"} : SettingsText{8, 8, "double4_32a", "double"},
                 shockTubeCaseYaml(64, 8, 32, dynamic_weights));
        // v_inf_x is zeroed before RunConstants copies the config, so the device constant also
        // starts at 0.
        run.commands.config->v_inf_x = 0.0;
        // constants is declared before solver, so the solver is destroyed first and the old
        // constants are restored only after it is gone.
        constants = std::make_unique<RunConstants>(*run.commands.config);
        if (single) {
            solver = std::make_unique<Solver2Df>(&run.commands);
        } else {
            solver = std::make_unique<Solver2Dd>(&run.commands);
        }
        solver->initialize_default();
    }

    TempDir dir;
    RunState run{dir};
    std::unique_ptr<RunConstants> constants;
    std::unique_ptr<SolverBase> solver;
};

TEST_P(TwoDimensionalFramesTest, StepIdAndTimeAfterFrames)
{
    const auto [runs_per_frame, dynamic_weights, single] = GetParam();
    start(dynamic_weights, single);
    run.commands.runs_per_frame = runs_per_frame;
    run.commands.verbose_output = true;
    const int frames = 3;
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < frames; ++frame) dynamic_weights ? solver->update3() : solver->update2();
    const std::string out = ::testing::internal::GetCapturedStdout();

    // The time is the running sum of the steps' dt, in microseconds.
    const int steps = runs_per_frame * frames;
    const double dt = run.commands.config->params.dt;
    // The sum adds dt step by step rather than multiplying by the step count, so that EXPECT_EQ
    // can match the solver's running sum exactly.
    double sum = 0;
    for (int i = 0; i < steps; ++i) sum += dt;
    EXPECT_EQ(solver->getSolverTime(), 1e6 * sum);
    // Both count their steps (the export events log the count); update3 prints
    // nothing, update2 one timing line per frame.
    EXPECT_EQ(run.commands.step_id, steps);
    std::size_t lines = 0;
    // Each search restarts one character past the last hit, so every timing line is counted once.
    for (std::size_t at = out.find(" | kernel time: "); at != std::string::npos; at = out.find(" | kernel time: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, dynamic_weights ? 0u : static_cast<std::size_t>(frames)) << out;
    // The timing line's times are microseconds and say so.
    if (lines) { EXPECT_NE(out.find(" us | sync time "), std::string::npos) << out; }
    EXPECT_FALSE(run.commands.end.load()) << solver->deviceError();
    // Checks every cell of plane 2 (offset 2·64·8) for NaN after the frames.
    for (long long c = 0; c < 64 * 8; ++c) ASSERT_FALSE(std::isnan(solver->getVoxelValue(2 * 64 * 8 + c))) << c;
}

// The double cases cover 1 and 5 steps per frame on both kernels; the single-precision cases below
// cover only 5 steps per frame.
INSTANTIATE_TEST_SUITE_P(RunsPerFrame, TwoDimensionalFramesTest,
                         ::testing::Combine(::testing::Values(1, 5), ::testing::Bool(), ::testing::Values(false)));
INSTANTIATE_TEST_SUITE_P(SinglePrecision, TwoDimensionalFramesTest,
                         ::testing::Combine(::testing::Values(5), ::testing::Bool(), ::testing::Values(true)));

TEST_F(TwoDimensionalFramesTest, DebugSymbolsSelectTheCountingKernel)
{
    start(false);
    // Plane 6 starts after six planes of 64×8 cells.
    const long long plane6 = 6LL * 64 * 8;
    ::testing::internal::CaptureStdout();
    solver->update2();
    // The first frame runs the production kernel, so cell 100 of plane 6 is still 0. After
    // DEBUG_SYMBOLS is set, the second frame must write at least 1 there.
    EXPECT_EQ(solver->getVoxelValue(plane6 + 100), 0.0) << "the production kernel leaves plane 6 alone";
    run.commands.DEBUG_SYMBOLS = true;
    solver->update2();
    ::testing::internal::GetCapturedStdout();
    EXPECT_GE(solver->getVoxelValue(plane6 + 100), 1.0) << "the debug kernel writes its iteration count";
}

TEST_F(TwoDimensionalFramesTest, DeviceErrorEndsTheFrameWithoutAnException)
{
    start(false);
    run.commands.runs_per_frame = 5;
    auto event_log = make_file_logger("eventLog", dir.file("Events.log"), true);
    Events events = initializeEvents(run.commands.config, event_log, run.commands);
    std::unique_ptr<SolverBase> base = std::move(solver);

    // Sets a sticky launch failure. The next frame is expected to stop after its first step, set
    // end, print the error text and keep it in deviceError, all without throwing.
    platform::cpu::set_sticky_error(cudaErrorLaunchFailure);
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(base->update2());
    EXPECT_NO_THROW(events.process(base));  // the nose value cannot be read: NaN, no event
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The device is reset after the output is taken, so the sticky error does not carry into later
    // tests.
    cudaDeviceReset();

    EXPECT_TRUE(run.commands.end.load());
    // With 5 runs per frame only one step is counted, because the frame stops at the failed step.
    EXPECT_EQ(run.commands.step_id, 1) << "the frame stops at the failed step";
    EXPECT_NE(out.find(std::string("Cuda Error detected : ") + cudaGetErrorString(cudaErrorLaunchFailure)),
              std::string::npos)
        << out;
    EXPECT_EQ(base->deviceError(), cudaGetErrorString(cudaErrorLaunchFailure));
    // Processing events after the failure leaves the event list with its single entry.
    EXPECT_EQ(events.events.size(), 1u);
}

}  // namespace
