// Run assembly: the ControlSet from the two files, the dispatch functions and
// the run constants on the device.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "physics/model/constants/device_constants.h"
#include "platform/device.h"
#include "rendering/InteractiveRendererBase.h"
#include "run_files.h"
#include "runtime/dispatcher.h"
#include "temp_dir.h"

namespace {

// Writes both files into a fresh temporary folder and passes that folder to getInitialSettings as
// the run's folder. Stdout is captured so the load's printing stays out of the test output.
class AssemblyTest : public ::testing::Test {
protected:
    ControlSet load(const RunSettings& settings, const std::string& case_text)
    {
        writeText(dir.file("settings.yaml"), runSettingsYaml(settings, dir.prefix() + "logs/"));
        writeText(dir.file("case.yaml"), case_text);
        ::testing::internal::CaptureStdout();
        ControlSet set = getInitialSettings(dir.file("settings.yaml"), dir.file("case.yaml"), dir.path().string());
        ::testing::internal::GetCapturedStdout();
        return set;
    }

    TempDir dir;
};

// runs_per_frame and n_frames come from the RunSettings set here. The other values checked are
// what the files written by runSettingsYaml and pulseRunCaseYaml produce.
TEST_F(AssemblyTest, InitialSettingsFillTheCommandBuffer)
{
    RunSettings settings;
    settings.runs_per_frame = 7;
    settings.n_frames = 12;
    ControlSet set = load(settings, pulseRunCaseYaml(64));
    const CommandBuffer& cb = *set.command_buffer;

    EXPECT_EQ(cb.settings, set.settings);
    ASSERT_TRUE(cb.config);
    EXPECT_EQ(cb.config->dims.sim.x, 64u);
    EXPECT_EQ(cb.log, set.log);
    ASSERT_EQ(cb.renderConfig, set.render_config.get());
    EXPECT_EQ(cb.renderConfig->N_FRAMES, 12);
    EXPECT_EQ(cb.runs_per_frame, 7);
    EXPECT_TRUE(cb.execute);
    EXPECT_TRUE(cb.autoset.load());
    EXPECT_EQ(cb.screen_limits.x, 1.5);
    EXPECT_EQ(cb.screen_limits.y, -0.25);
    EXPECT_EQ(cb.settings_path, dir.file("settings.yaml"));
    // Whatever the settings say.
    EXPECT_EQ(cb.selected_field.load(), 1);
    EXPECT_TRUE(cb.kernel_debug);
    // With a case, the runtime log goes to the run's folder, not to the settings' logs folder.
    EXPECT_TRUE(std::filesystem::exists(dir.file("runtime.log")));
}

TEST_F(AssemblyTest, SettingsAloneLeaveTheCaseToTheUserInterface)
{
    RunSettings settings;
    settings.runs_per_frame = 7;
    settings.n_frames = 12;
    const std::string logs = dir.prefix() + "logs/";
    writeText(dir.file("settings.yaml"), runSettingsYaml(settings, logs));
    // Twice: a second set in one process gets a logger of its own again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ::testing::internal::CaptureStdout();
        // Passing a const char* selects the one-argument form, which reads only the settings.
        ControlSet set = getInitialSettings(dir.file("settings.yaml").c_str());
        ::testing::internal::GetCapturedStdout();
        const CommandBuffer& cb = *set.command_buffer;

        EXPECT_FALSE(cb.config);
        EXPECT_EQ(cb.settings, set.settings);
        ASSERT_TRUE(set.log);
        EXPECT_EQ(set.log->name(), "runtimeLOG");
        EXPECT_EQ(cb.log, set.log);
        EXPECT_EQ(set.settings->logger, set.log);
        ASSERT_EQ(cb.renderConfig, set.render_config.get());
        EXPECT_EQ(cb.renderConfig->N_FRAMES, 12);
        EXPECT_EQ(cb.runs_per_frame, 7);
        EXPECT_TRUE(cb.autoset.load());
        EXPECT_EQ(cb.screen_limits.x, 1.5);
        EXPECT_EQ(cb.selected_field.load(), 1);
        EXPECT_TRUE(cb.kernel_debug);
        // Without a case the boundary files keep their start values; the settings path is not kept.
        const CommandBuffer fresh;
        EXPECT_EQ(cb.boundary_file, fresh.boundary_file);
        EXPECT_EQ(cb.boundary_normals, fresh.boundary_normals);
        EXPECT_TRUE(cb.settings_path.empty());

        // The lines of reading the settings, and what follows, are in the logging folder.
        set.log->info("after the settings");
        set.log->flush();
        // Without a case the log is Runtime.log, capital R, inside the logs folder named in the
        // settings.
        const std::string log = readText(logs + "Runtime.log");
        const auto loading = log.find("Loading Settings");
        ASSERT_NE(loading, std::string::npos) << log;
        // A line written after loading lands behind "Loading Settings" in the same file, so the
        // logger kept by the set is the one that wrote the load.
        EXPECT_LT(loading, log.find("after the settings"));
        EXPECT_FALSE(std::filesystem::exists(dir.file("runtime.log")));
    }
}

// A run's load error names the log that holds it: runtime.log in the run's folder.
TEST_F(AssemblyTest, ALoadErrorNamesTheLogThatHoldsIt)
{
    std::string case_text = pulseRunCaseYaml(64);
    // Renaming the GasConstant key to GasConst leaves an unknown key and no gas constant, which
    // makes the physical properties fail to load.
    const std::size_t key = case_text.find("GasConstant");
    ASSERT_NE(key, std::string::npos);
    case_text.replace(key, std::string("GasConstant").size(), "GasConst");
    try {
        // When load throws, its stdout capture is still running, so the catch block ends it.
        load(RunSettings{}, case_text);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        ::testing::internal::GetCapturedStdout();
        const std::string what = e.what();
        const std::string log = " (log: " + dir.file("runtime.log") + ")";
        // rfind with start position 0 returning 0 tests that the message begins with this prefix.
        EXPECT_EQ(what.rfind("Error loading settings. In the case file " + dir.file("case.yaml") + ": ", 0), 0u)
            << what;
        ASSERT_GE(what.size(), log.size());
        // Comparing the last log.size() characters tests that the message ends with the log's path
        // in parentheses.
        EXPECT_EQ(what.substr(what.size() - log.size()), log) << what;
    }
    // The detail behind the error is written only to the log, not to the message.
    EXPECT_NE(readText(dir.file("runtime.log")).find("Physical Properties could not be loaded"), std::string::npos);
}

TEST_F(AssemblyTest, SettingsThatCannotBeReadLeaveTheReasonInTheWorkingDirectory)
{
    // The settings name the logging folder; unread, their reason goes to ./Runtime.log.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory is switched so that ./Runtime.log lands in the temporary folder. It is
    // restored before the log is read and before later tests run.
    std::filesystem::current_path(dir.path());
    ::testing::internal::CaptureStdout();
    try {
        getInitialSettings(dir.file("missing.yaml").c_str());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The file once, the reason, and the log that holds the lines of the load.
        const std::string missing = dir.file("missing.yaml");
        // The whole message is compared: the file name once, the reason with the system's error
        // text, then the log path.
        EXPECT_EQ(std::string(e.what()), "Error loading settings. In the settings file " + missing +
                                             ": The file could not be loaded. Reason: there is no such file (No such "
                                             "file or directory) (log: " +
                                             dir.file("Runtime.log") + ")");
    }
    ::testing::internal::GetCapturedStdout();
    std::filesystem::current_path(before);
    const std::string log = readText(dir.file("Runtime.log"));
    EXPECT_NE(log.find("could not be loaded. Reason:"), std::string::npos) << log;
    EXPECT_NE(log.find("missing.yaml"), std::string::npos) << log;
}

// A user interface that loads a case or is closed after a given number of frames.
class ScriptedWindow : public InteractiveRendererBase {
public:
    // renders is incremented before the comparisons, so the first call is frame 1. A load_at or
    // close_at of 0 therefore never fires.
    ScriptedWindow(CommandBuffer& cb, int load_at, int close_at) : cb_(cb), load_at_(load_at), close_at_(close_at) {}
    void render() override
    {
        ++renders;
        if (renders == load_at_) {
            auto loaded = std::make_shared<Config>();
            // waitForCase is expected to copy these two paths into the command buffer's
            // boundary_file and boundary_normals.
            loaded->boundary_path = "mask.bin";
            loaded->normal_path = "normals.bin";
            cb_.config = loaded;
        }
        if (renders == close_at_) open_ = false;
    }
    bool windowOpen() const override { return open_; }
    int renders = 0;

private:
    CommandBuffer& cb_;
    int load_at_, close_at_;
    bool open_ = true;
};

// Each row gives the user interface, whether a case exists before the wait, the frames at which
// ScriptedWindow loads or closes, whether waitForCase throws, and how many renders it must have
// driven. A plain InteractiveRendererBase stands for a headless run.
TEST(WaitForCase, RendersUntilACaseIsLoadedAndFailsWithoutAWindow)
{
    enum class Provider { None, Headless, Window };
    struct Case {
        const char* label;
        Provider provider;
        bool preloaded;
        int load_at, close_at;
        bool fails;
        int renders;
    };
    const Case cases[] = {
        {"a case is already loaded", Provider::Headless, true, 0, 0, false, 0},
        {"the launcher loads a case on the third frame", Provider::Window, false, 3, 0, false, 3},
        {"the window is closed after two frames", Provider::Window, false, 0, 2, true, 2},
        {"a headless run has no window", Provider::Headless, false, 0, 0, true, 0},
        {"no user interface", Provider::None, false, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ControlSet set;
        set.command_buffer = std::make_shared<CommandBuffer>();
        // A preloaded case means waitForCase must return without rendering at all, which the zero
        // in its renders column records.
        if (c.preloaded) set.command_buffer->config = std::make_shared<Config>();
        ScriptedWindow* window = nullptr;
        if (c.provider == Provider::Headless) set.rend = std::make_unique<InteractiveRendererBase>();
        if (c.provider == Provider::Window) {
            auto owned = std::make_unique<ScriptedWindow>(*set.command_buffer, c.load_at, c.close_at);
            window = owned.get();
            set.rend = std::move(owned);
        }
        // A run function may have placed the files of a case it loaded itself.
        set.command_buffer->boundary_file = "placed";
        if (c.fails) {
            EXPECT_THROW(waitForCase(set), std::runtime_error);
            // A failed wait leaves no case behind.
            EXPECT_FALSE(set.command_buffer->config);
        } else {
            EXPECT_NO_THROW(waitForCase(set));
            ASSERT_TRUE(set.command_buffer->config);
            // A case loaded during the wait brings its own obstacle files.
            EXPECT_EQ(set.command_buffer->boundary_file, c.preloaded ? "placed" : "mask.bin");
            // When the case was already there, the obstacle files are not touched. "placed" stays,
            // and the normals keep the CommandBuffer default.
            EXPECT_EQ(set.command_buffer->boundary_normals,
                      c.preloaded ? CommandBuffer().boundary_normals : "normals.bin");
        }
        // Only ScriptedWindow counts its frames, so the render count is checked in the Window rows
        // alone.
        if (window) {
            EXPECT_EQ(window->renders, c.renders);
        }
    }
}

TEST_F(AssemblyTest, SecondLoadInOneProcessWorks)
{
    // Two loads in one process, of 64 and 128 cells. The second gets its own command buffer and
    // its own case size.
    ControlSet first = load(RunSettings{}, pulseRunCaseYaml(64));
    ControlSet second = load(RunSettings{}, pulseRunCaseYaml(128));
    EXPECT_EQ(second.command_buffer->config->dims.sim.x, 128u);
    EXPECT_NE(first.command_buffer, second.command_buffer);
}

TEST_F(AssemblyTest, OneDimensionalCaseGetsTheNoOpRendererAndPostprocessor)
{
    // The pulse case of 64 cells is the one-dimensional case here. The four dispatches run in
    // their order of use: IO, renderer, solver, post-processor.
    ControlSet set = load(RunSettings{}, pulseRunCaseYaml(64));
    ::testing::internal::CaptureStdout();
    dispatchIO(set);
    dispatchRenderer(set);
    dispatchSolver(set);
    dispatchPostprocessor(set);
    // Stdout spans all four dispatches, so only its tail is compared, where the post-processor's
    // line must end.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(set.rend && set.renderer && set.solver && set.postprocessor);
    EXPECT_EQ(set.renderer->get_graphics_resource(), nullptr);
    // The renderer front exists but wraps no back-end.
    EXPECT_EQ(set.renderer->renderer, nullptr);
    // The no-op post-processor ends its dispatch line too.
    const std::string tail = "Dispatching Postprocessor....Done!\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(AssemblyTest, RunConstantsReachTheDevice)
{
    // load_const_conf copies the case's run constants into device symbols, which are read back
    // here. The locals start at values unlike the expected ones, such as analytic = true, so a
    // copy that did not happen fails.
    ControlSet set = load(RunSettings{}, pulseRunCaseYaml(64));
    const Config& c = *set.command_buffer->config;
    load_const_conf(set);
    double beta = 0, scale = 0, inflow = 0, tmax = 0;
    unsigned id_x = 0, id_y = 0;
    bool enable = false, analytic = true, nozzle = false;
    cudaMemcpyFromSymbol(&beta, beta_relaxation, sizeof beta);
    cudaMemcpyFromSymbol(&scale, scale_of_bc, sizeof scale);
    cudaMemcpyFromSymbol(&id_x, boundary_id_x, sizeof id_x);
    cudaMemcpyFromSymbol(&id_y, boundary_id_y, sizeof id_y);
    cudaMemcpyFromSymbol(&enable, boundary_enable, sizeof enable);
    cudaMemcpyFromSymbol(&analytic, default_boundary, sizeof analytic);
    cudaMemcpyFromSymbol(&nozzle, nozzle_flow, sizeof nozzle);
    cudaMemcpyFromSymbol(&inflow, v_inf_x, sizeof inflow);
    cudaMemcpyFromSymbol(&tmax, T_MAX, sizeof tmax);
    EXPECT_EQ(beta, c.params.beta);
    EXPECT_GT(beta, 0.0);
    // The kernels read 1/beta and 2/beta beside beta.
    double inverse = 0, two_over = 0;
    cudaMemcpyFromSymbol(&inverse, beta_relaxation_inverse, sizeof inverse);
    cudaMemcpyFromSymbol(&two_over, beta_relaxation_two_over, sizeof two_over);
    // Exact equality holds because both sides divide the same double by the same constant.
    EXPECT_EQ(inverse, 1.0 / beta);
    EXPECT_EQ(two_over, 2.0 / beta);
    // These values come from the case text produced by pulseRunCaseYaml.
    EXPECT_EQ(scale, 0.625);
    EXPECT_EQ(id_x, 3u);
    EXPECT_EQ(id_y, 1u);
    EXPECT_TRUE(enable);
    EXPECT_FALSE(analytic);
    EXPECT_TRUE(nozzle);
    EXPECT_EQ(inflow, 1.75);
    EXPECT_EQ(tmax, 1.25);
}

TEST_F(AssemblyTest, WindowContextOrUnservedPrecisionFailsAtItsDispatch)
{
    // Each case names a renderer and two precisions, the dispatch step expected to throw, and the
    // message's start and end. It also gives text that runtime.log must hold afterwards.
    struct Case {
        std::string label, renderer, dram, compute;
        void (*step)(ControlSet&);
        std::string message;  // the start of the message
        std::string log_has;  // in runtime.log afterwards
        std::string what_to_check;  // the end of the message
    };
    const Case cases[] = {
        {"a window that cannot be opened", "glfw", "double4_32a", "double", dispatchIO,
         "Dispatching UI failed: failed to init glfw", "Dispatching failed with : failed to init glfw",
         "check that DISPLAY names one that runs (DISPLAY is \":4242\")"},
        {"a storage no solver serves creates no window and stops at the solver", "glfw", "double4_16a", "double",
         dispatchSolver,
         "Error dispatching solver. No solver serves a 1-D case with runtime.precision.DRAM double4_16a and "
         "runtime.precision.compute float_64",
         "No matching solver was dispatched", "2-D double4_32a with float_64"},
    };
    // No X server to open a window on.
    setenv("DISPLAY", ":4242", 1);
    // Without a Wayland display, GLFW has only the unreachable X display to try.
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunSettings settings;
        settings.renderer = c.renderer;
        settings.dram = c.dram;
        settings.compute = c.compute;
        ControlSet set = load(settings, pulseRunCaseYaml(64));
        ::testing::internal::CaptureStdout();
        try {
            // In the solver case, dispatchIO runs first and must leave set.rend empty, so the
            // unserved storage stops before any window is made.
            if (c.step == dispatchSolver) {
                dispatchIO(set);
                EXPECT_FALSE(set.rend);
            }
            // In the window case, dispatchIO itself is the step that throws.
            c.step(set);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.substr(0, c.message.size()), c.message);
            // An empty expected ending would demand the whole message equal its start. Both rows
            // here give an ending instead.
            if (c.what_to_check.empty())
                EXPECT_EQ(what, c.message);
            else
                EXPECT_TRUE(what.ends_with(c.what_to_check)) << what;
        }
        ::testing::internal::GetCapturedStdout();
        // The logger is flushed before runtime.log is read, so lines still buffered are in the
        // file.
        set.log->flush();
        EXPECT_NE(readText(dir.file("runtime.log")).find(c.log_has), std::string::npos);
    }
}

}  // namespace
