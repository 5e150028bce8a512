// The frame handshake of the simulation thread and the render loop, driven by
// a scripted solver and recording renderer and post-processor stand-ins.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "config/interrupt.h"
#include "driver/Event.h"
#include "../driver/fake_solver.h"
#include "runtime/ControlSet.h"
#include "runtime/multithreading.h"
#include "temp_dir.h"

namespace {

// Counts frames; a hook runs at a chosen frame (to end the run, fail, ...).
class ScriptedSolver : public FakeSolver {
public:
    explicit ScriptedSolver(CommandBuffer* cb) : FakeSolver(cb) {}
    void update2() override { frame(); }
    void update3() override { frame(); }
    std::string deviceError() override { return device_error; }

    std::function<void(int)> at_frame;  // called with the 1-based frame number
    std::string device_error;
    std::vector<std::int64_t>* runs_seen = nullptr;  // steps of each frame, kept by the test

private:
    // Like the solver: the steps of a frame as set when it starts, one solver
    // time and step count update per step.
    void frame()
    {
        ++frames_;
        const std::int64_t runs = commands->runs_per_frame.load();
        if (runs_seen) runs_seen->push_back(runs);
        for (std::int64_t i = 0; i < runs; ++i) {
            commands->solverTime.store(commands->solverTime.load() + 1.0);
            ++commands->step_id;
        }
        if (at_frame) at_frame(frames_);
    }
    int frames_ = 0;
};

struct Call {
    std::string what;  // "post" or "render"
    int encoder;
    int field;
    int frame;  // sim_frame_ready when called
};

class RecordingPostprocessor : public PostprocessorBase {
public:
    explicit RecordingPostprocessor(std::vector<Call>& calls) : calls_(calls) {}
    void postprocess(CommandBuffer* com) override
    {
        if (fail) throw std::runtime_error("colouring failed");
        calls_.push_back({"post", com->selected_encoder, com->selected_field.load(), com->sim_frame_ready.load()});
    }
    bool fail = false;

private:
    std::vector<Call>& calls_;
};

class RecordingRenderer : public RendererBase {
public:
    RecordingRenderer(std::vector<Call>& calls, CommandBuffer* cb) : calls_(calls), cb_(cb) {}
    void render() override
    {
        calls_.push_back({"render", cb_->selected_encoder, cb_->selected_field.load(), cb_->sim_frame_ready.load()});
    }

private:
    std::vector<Call>& calls_;
    CommandBuffer* cb_;
};

// The simulation panel's share of the user interface: drawn on every pass of
// the render loop, also while a frame is computed, it shows the solver time,
// the step and the run state, and sets the steps per frame.
class PanelStandIn : public InteractiveRendererBase {
public:
    explicit PanelStandIn(CommandBuffer* cb) : cb_(cb) {}
    bool windowOpen() const override { return true; }
    void render() override
    {
        shown_time = cb_->solverTime.load();
        shown_step = cb_->step_id.load();
        shown_running = cb_->execute.load();
        cb_->runs_per_frame.store(3);
        ++passes;
    }
    double shown_time = 0.0;
    std::int64_t shown_step = 0;
    bool shown_running = false;
    int passes = 0;

private:
    CommandBuffer* cb_;
};

// The headless user interface, counting the render loop's passes.
class PassCounter : public InteractiveRendererBase {
public:
    void render() override { ++passes; }
    int passes = 0;
};

class LoopsTest : public ::testing::Test {
protected:
    LoopsTest()
    {
        set.command_buffer = std::make_shared<CommandBuffer>();
        cb = set.command_buffer.get();
        set.settings = std::make_shared<SettingsConfig>();
        set.settings->log_path = dir.prefix();
        set.settings->contextProvider = EGL;
        cb->settings = set.settings;
        cb->config = std::make_shared<Config>();
        cb->config->dims.sim = dim3(4, 4, 1);
        set.render_config = std::make_unique<RenderConfig>();
        cb->renderConfig = set.render_config.get();
        cb->execute = true;
        auto post = std::make_unique<RecordingPostprocessor>(calls);
        postprocessor = post.get();
        set.postprocessor = std::move(post);
        set.renderer = std::make_unique<RecordingRenderer>(calls, cb);
        set.rend = std::make_unique<InteractiveRendererBase>();
        auto s = std::make_unique<ScriptedSolver>(cb);
        solver = s.get();
        owned_solver = std::move(s);
    }

    // Runs both loops to the end; returns what the render loop raised, if anything.
    std::string runBoth(SimulationBody body = simulationThread)
    {
        std::thread thread(body, cb, std::move(owned_solver), &events, &outcome);
        std::string error;
        try {
            renderLoop(set);
        } catch (const std::exception& e) {
            error = e.what();
        }
        thread.join();
        return error;
    }

    // Fresh handshake state and a new solver for the next run in the same test.
    void startAgain(std::unique_ptr<ScriptedSolver> next)
    {
        cb->sim_running.store(true);
        cb->end.store(false);
        cb->exit_render_loop.store(false);
        cb->sim_frame_ready.store(-1);
        cb->ui_frame_ready.store(-1);
        cb->sim_step_count.store(0);
        calls.clear();
        owned_solver = std::move(next);
    }

    int count(const std::string& what) const
    {
        int n = 0;
        for (const Call& c : calls) n += c.what == what;
        return n;
    }

    void expectStopped() const
    {
        EXPECT_FALSE(cb->sim_running.load());
        EXPECT_TRUE(cb->end.load());
        EXPECT_TRUE(cb->exit_render_loop.load());
    }

    TempDir dir;
    ControlSet set;
    CommandBuffer* cb;
    std::vector<Call> calls;
    RecordingPostprocessor* postprocessor;
    ScriptedSolver* solver;  // owned by the simulation thread once it runs
    std::unique_ptr<SolverBase> owned_solver;
    Events events;
    SimulationOutcome outcome;
};

TEST_F(LoopsTest, OneFrameBudgetEndsAfterAtMostTwoSimulatedFrames)
{
    for (SimulationBody body : {simulationThread, simulationThreadSlow}) {
        SCOPED_TRACE(body == simulationThread ? "simulationThread" : "simulationThreadSlow");
        set.render_config->N_FRAMES = 1;
        EXPECT_EQ(runBoth(body), "");
        EXPECT_EQ(count("post"), 1);
        EXPECT_LE(cb->sim_step_count.load(), 2);
        EXPECT_GE(cb->sim_step_count.load(), 1);
        expectStopped();
        EXPECT_FALSE(outcome.error);
        startAgain(std::make_unique<ScriptedSolver>(cb));
    }
}

TEST_F(LoopsTest, EveryFrameIsHandledExactlyOnceInOrder)
{
    set.render_config->N_FRAMES = 40;
    EXPECT_EQ(runBoth(), "");
    // The first render comes before the loop; then one post and one render per frame.
    ASSERT_EQ(count("post"), 40);
    EXPECT_EQ(count("render"), 41);
    std::vector<int> handled;
    for (const Call& c : calls)
        if (c.what == "post") handled.push_back(c.frame);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(handled[i], i + 1);
    EXPECT_LE(cb->sim_step_count.load(), 41);
    expectStopped();
}

// Many short runs of both bodies: a release given for a frame the render loop
// has not handled would show as a gap, a stale one as a missing last frame, a
// lost one as a hang.
TEST_F(LoopsTest, RepeatedRunsHandleEveryFrameOnceUpToTheOneThatEndsIt)
{
    constexpr int last = 10;
    for (int run = 0; run < 40; ++run) {
        const SimulationBody body = run % 2 == 0 ? simulationThread : simulationThreadSlow;
        SCOPED_TRACE("run " + std::to_string(run));
        set.render_config->N_FRAMES = 100;
        auto s = std::make_unique<ScriptedSolver>(cb);
        s->at_frame = [this](int frame) {
            if (frame == last) cb->end.store(true);
        };
        startAgain(std::move(s));

        ASSERT_EQ(runBoth(body), "");
        std::vector<int> handled;
        for (const Call& c : calls)
            if (c.what == "post") handled.push_back(c.frame);
        ASSERT_EQ(handled.size(), static_cast<std::size_t>(last));
        for (int i = 0; i < last; ++i) ASSERT_EQ(handled[i], i + 1);
        ASSERT_EQ(cb->sim_step_count.load(), last);
        expectStopped();
    }
}

TEST_F(LoopsTest, ThreeEncoderOutputsGiveThreeRendersPerFrameInEntryOrder)
{
    set.settings->contextProvider = DIRECT;
    cb->config->fields_to_raster = {{"density", "d.mp4", 1, 0.5f, 2.0f, false},
                                    {"mach", "m.mp4", 4, 0.0f, 3.0f, true},
                                    {"temperature", "t.mp4", 3, 0.8f, 1.6f, false}};
    set.render_config->N_FRAMES = 3;
    EXPECT_EQ(runBoth(), "");
    // Nothing before the first frame: every encoder gets one image per frame.
    const std::vector<Call>& per_frame = calls;
    ASSERT_EQ(per_frame.size(), 18u);
    const int fields[] = {1, 4, 3};
    for (std::size_t i = 0; i < per_frame.size(); ++i) {
        const int output = static_cast<int>(i / 2) % 3;
        EXPECT_EQ(per_frame[i].what, i % 2 == 0 ? "post" : "render") << i;
        EXPECT_EQ(per_frame[i].encoder, output) << i;
        EXPECT_EQ(per_frame[i].field, fields[output]) << i;
        EXPECT_EQ(per_frame[i].frame, static_cast<int>(i / 6) + 1) << i;
    }
    EXPECT_EQ(cb->selected_encoder, 2);
    EXPECT_EQ(cb->screen_limits.x, static_cast<double>(0.8f));
    EXPECT_EQ(cb->screen_limits.y, static_cast<double>(1.6f));
}

// An encoding run prints one estimate of the time left per frame, whatever the
// number of outputs, and none below zero once the solver time has passed the
// exit time (frames end at 1, 2, 3, 4 us; the exit is at 2 us).
TEST_F(LoopsTest, EncodingRunPrintsOneTimeLeftPerFrameNeverBelowZero)
{
    set.settings->contextProvider = DIRECT;
    cb->config->fields_to_raster = {{"density", "d.mp4", 1, 0.5f, 2.0f, false},
                                    {"mach", "m.mp4", 4, 0.0f, 3.0f, true}};
    cb->config->exit_step = 2;
    cb->config->params.dt = 1e-6;
    set.render_config->N_FRAMES = 4;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runBoth(), "");
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::vector<double> minutes;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line.rfind("ETA: ", 0), 0u) << out;
        minutes.push_back(std::stod(line.substr(5)));
    }
    ASSERT_EQ(minutes.size(), 4u) << out;
    for (double m : minutes) EXPECT_GE(m, 0.0) << out;
    EXPECT_EQ(minutes.back(), 0.0) << out;
}

// Minutes left: the wall time of a frame times the frames to the exit time.
TEST(RemainingMinutes, FramesToTheExitTimesTheFrameTimeAndNoneOncePassed)
{
    const struct {
        double frame_ms, exit_us, solver_us, dt_s;
        long long runs;
        float minutes;
    } cases[] = {
        {1000.0, 100.0, 40.0, 1e-6, 2, 0.5f},       // 60 us left in frames of 2 us: 30 frames of 1 s
        {600.0, 7.0, 7.0, 1.18632e-7, 1, 0.0f},      // at the exit time
        {600.0, 7.0, 7.1179, 1.18632e-7, 1, 0.0f},   // the last frame passed it
        {600.0, 7.0, 1000.0, 1.18632e-7, 1, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(remainingMinutes(c.frame_ms, c.exit_us, c.solver_us, c.dt_s, c.runs), c.minutes)
            << c.solver_us;
    }
}

TEST_F(LoopsTest, FrameThatEndsTheRunIsStillHandledOnce)
{
    set.render_config->N_FRAMES = 100;
    solver->at_frame = [this](int frame) {
        if (frame == 3) cb->end.store(true);
    };
    EXPECT_EQ(runBoth(), "");
    EXPECT_EQ(count("post"), 3);
    EXPECT_EQ(cb->sim_step_count.load(), 3);
    expectStopped();
}

// The panel reads and sets run controls while the simulation thread steps;
// a ThreadSanitizer build reports any of them that is not shared safely. A
// setting made on a pass reaches every frame started after that pass.
TEST_F(LoopsTest, PanelDrawnDuringFramesSharesTheRunControlsWithTheSimulation)
{
    set.render_config->N_FRAMES = 6;
    auto panel = std::make_unique<PanelStandIn>(cb);
    PanelStandIn* shown = panel.get();
    set.rend = std::move(panel);
    std::vector<std::int64_t> runs_seen;
    solver->runs_seen = &runs_seen;
    EXPECT_EQ(runBoth(), "");
    EXPECT_EQ(count("post"), 6);
    ASSERT_GE(runs_seen.size(), 6u);
    // A pass releases the frame it handled before it draws the panel, so the
    // setting of the first pass reaches the third frame and every later one.
    for (std::size_t i = 2; i < runs_seen.size(); ++i) EXPECT_EQ(runs_seen[i], 3) << "frame " << i + 1;
    std::int64_t steps = 0;
    for (const std::int64_t runs : runs_seen) steps += runs;
    EXPECT_EQ(cb->step_id.load(), steps);
    EXPECT_EQ(cb->solverTime.load(), static_cast<double>(steps));
    EXPECT_GE(shown->passes, 6);
    EXPECT_TRUE(shown->shown_running);
}

TEST_F(LoopsTest, ExceptionOnTheSimulationThreadStopsBothLoopsAndIsKept)
{
    set.render_config->N_FRAMES = 100;
    solver->at_frame = [](int frame) {
        if (frame == 4) throw std::runtime_error("Transfer failed");
    };
    EXPECT_EQ(runBoth(), "");
    ASSERT_TRUE(outcome.error);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Transfer failed");
    }
    EXPECT_EQ(count("post"), 3);
    expectStopped();
}

TEST_F(LoopsTest, ExceptionInTheRenderLoopStopsTheSimulationThread)
{
    set.render_config->N_FRAMES = 100;
    postprocessor->fail = true;
    EXPECT_EQ(runBoth(), "colouring failed");
    EXPECT_LE(cb->sim_step_count.load(), 1);
    expectStopped();
}

TEST_F(LoopsTest, DeviceErrorOfTheSolverIsReportedAfterTheStop)
{
    set.render_config->N_FRAMES = 100;
    solver->at_frame = [this](int frame) {
        if (frame == 2) {
            solver->device_error = "an illegal memory access was encountered";
            cb->end.store(true);
        }
    };
    EXPECT_EQ(runBoth(), "");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.device_error, "an illegal memory access was encountered");
    EXPECT_EQ(count("post"), 2);
}

// Without a window the render loop sleeps until a frame arrives instead of
// passing again and again: one pass per frame however long a frame takes.
TEST_F(LoopsTest, WithoutAWindowTheRenderLoopPassesOncePerFrame)
{
    set.render_config->N_FRAMES = 100;
    auto counter = std::make_unique<PassCounter>();
    PassCounter* ui = counter.get();
    set.rend = std::move(counter);
    solver->at_frame = [this](int frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (frame == 10) cb->end.store(true);
    };
    EXPECT_EQ(runBoth(), "");
    EXPECT_EQ(count("post"), 10);
    // The pass of the last frame leaves before it draws.
    EXPECT_EQ(ui->passes, 9);
    expectStopped();
}

// An interrupt that arrives while frame n is computed: the render loop
// handles that frame and raises the interrupt without releasing the
// simulation thread, so no further frame is computed. One that arrives
// before the first frame has gone out stops the run before it is handled:
// no output gets a frame.
TEST_F(LoopsTest, InterruptStopsBothLoopsAfterTheFrameInWhichItArrives)
{
    struct Case {
        int arrives_in_frame;
        int handled;
    };
    const Case cases[] = {{1, 0}, {2, 2}, {3, 3}};
    for (SimulationBody body : {simulationThread, simulationThreadSlow}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << (body == simulationThread ? "simulationThread" : "simulationThreadSlow")
                         << ", arrives in frame " << c.arrives_in_frame);
            set.render_config->N_FRAMES = 100;
            {
                // The simulation thread waits for its release while the check runs.
                const InterruptCheck check([this, &c] { return cb->sim_step_count.load() >= c.arrives_in_frame; });
                EXPECT_EQ(runBoth(body), "The run was interrupted");
            }
            EXPECT_EQ(count("post"), c.handled);
            EXPECT_EQ(cb->sim_step_count.load(), c.arrives_in_frame);
            EXPECT_FALSE(outcome.error);
            expectStopped();
            EXPECT_FALSE(interruptRequested());  // the check ended with its scope
            startAgain(std::make_unique<ScriptedSolver>(cb));
        }
    }
}

// An interrupt stays pending once reported: a check that reports it once (as
// Python's signal check does: the handler runs once, and the signal is
// handled) is not asked again, and the run's later questions, such as whether
// it may commit, get the same answer. The check that was installed before
// comes back with its own answer.
TEST(InterruptCheckTest, AnInterruptStaysPendingOnceReported)
{
    int outer_asked = 0;
    const InterruptCheck outer([&outer_asked] { return ++outer_asked < 0; });
    int asked = 0;
    {
        const InterruptCheck check([&asked] { return ++asked == 2; });
        EXPECT_FALSE(interruptRequested());
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(interruptRequested());
        EXPECT_EQ(asked, 2);
    }
    EXPECT_FALSE(interruptRequested());
    EXPECT_EQ(outer_asked, 1);
}

}  // namespace
