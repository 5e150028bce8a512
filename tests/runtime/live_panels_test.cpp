// The simulation and probe panels of the user interface, drawn on every pass
// of the render loop, while a real solver steps a small shock tube on the
// simulation thread. Run under ThreadSanitizer, this shows that what the two
// threads share (run state, steps per frame, step, solver time, the plot
// request and its buffer) is handed over safely.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../driver/run_constants.h"
#include "../driver/run_fixture.h"
#include "../rendering/interactive/headless_ui.h"
#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "driver/Event.h"
#include "driver/Solver.h"
#include "interactive/Probes.h"
#include "interactive/SimPanel.h"
#include "runtime/ControlSet.h"
#include "runtime/multithreading.h"
#include "temp_dir.h"

namespace {

// Both panels in one frame without a window. The first pass sets the steps
// per frame to 3 through the panel's own input field.
class LivePanels : public InteractiveRendererBase {
public:
    explicit LivePanels(CommandBuffer& cb) : sim(&cb), probes(dim3{1, 1, 1}, &cb) {}
    void render() override
    {
        ui.frame([&] {
            sim.render();
            probes.render();
        });
        if (passes++ == 0) ui.enter_text(ui.id({"Simulation", "Control", "Runs/frame"}), "3", [&] { sim.render(); });
    }

    HeadlessUi ui;
    SimPanel sim;
    Probes<double, double4> probes;
    int passes = 0;
};

TEST(LivePanels, PanelsDrawnWhileTheSolverStepsShareItsControlsAndItsPlotRequest)
{
    TempDir dir;
    RunState run(dir);
    // The case ends at 1 ms, far beyond the few frames this test runs.
    std::string case_text = shockTubeCaseYaml(64, 8, 32);
    const std::string no_events = "events: {}\n";
    case_text.replace(case_text.find(no_events), no_events.size(), "events: {EXT: {time: 1000}}\n");
    run.load(SettingsText{8, 8, "double4_32a", "double"}, case_text);
    CommandBuffer& cb = run.commands;
    cb.runs_per_frame = 1;
    RunConstants constants(*cb.config);
    auto solver = std::make_unique<Solver<double, double, double4, 2, 8>>(&cb);
    solver->initialize_default();

    // The probe plot's buffer, filled by the simulation thread from the
    // density plane on request (planes 0 and 1 hold the packed multipliers,
    // whose bits mean nothing as numbers).
    std::vector<double> plot(64, std::numeric_limits<double>::quiet_NaN());
    cb.request.buffer = {plot.data(), plot.size() * sizeof(double), HostGeneric};
    constexpr std::uint64_t kDensityPlane = 2;
    cb.request.address = kDensityPlane * 64 * 8;
    cb.request.size = plot.size();

    ControlSet set;
    set.command_buffer = std::shared_ptr<CommandBuffer>(&cb, [](CommandBuffer*) {});
    set.settings = cb.settings;
    set.settings->contextProvider = EGL;
    set.render_config = std::make_unique<RenderConfig>();
    set.render_config->N_FRAMES = 5;
    cb.renderConfig = set.render_config.get();
    set.renderer = std::make_unique<RendererBase>();
    set.postprocessor = std::make_unique<PostprocessorBase>();
    auto panels = std::make_unique<LivePanels>(cb);
    LivePanels& shown = *panels;
    set.rend = std::move(panels);

    Events events;
    SimulationOutcome outcome;
    ::testing::internal::CaptureStdout();
    std::thread simulation(simulationThreadSlow, &cb, std::move(solver), &events, &outcome);
    std::string render_error;
    try {
        renderLoop(set);
    } catch (const std::exception& e) {
        render_error = e.what();
    }
    simulation.join();
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(render_error, "");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.device_error, "");
    EXPECT_GE(shown.passes, 5);
    // The setting of the first pass holds from the third frame on: at least
    // 1 + 1 + 3 * 3 steps.
    EXPECT_EQ(cb.runs_per_frame.load(), 3);
    EXPECT_GE(cb.step_id.load(), 11);
    EXPECT_GT(cb.solverTime.load(), 0.0);
    // The panel asks for as many points as its selection holds; those came
    // over as densities.
    const std::uint64_t asked = cb.request.size;
    ASSERT_GT(asked, 0u);
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(asked, plot.size()); ++i) {
        EXPECT_TRUE(std::isfinite(plot[i]) && plot[i] > 0.0) << i << ": " << plot[i];
    }
    cb.request.buffer = {};

    // After the run, the panel reads the run's own clock: the steps taken,
    // each dt seconds long, and the time left to the end event at the pace
    // of the last frame.
    ASSERT_TRUE(cb.execute.load());
    const std::string text = shown.ui.frame([&] { shown.sim.render(); });
    const double dt = cb.config->params.dt;
    const double simulated = static_cast<double>(cb.step_id.load()) * dt;
    char solver_time[32];
    std::snprintf(solver_time, sizeof solver_time, "%.3e s", simulated);
    EXPECT_TRUE(contains(text, solver_time)) << solver_time << "\n" << text;
    const double frames_left = (1000e-6 - simulated) / (3 * dt);
    char eta[32];
    std::snprintf(eta, sizeof eta, "%.1f s", frames_left * cb.runtime.load() * 1e-3);
    EXPECT_GT(cb.runtime.load(), 0.0);
    EXPECT_TRUE(contains(text, eta)) << eta << "\n" << text;
}

}  // namespace
