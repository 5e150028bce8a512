// The GUI's pages and case launcher in frames without a window.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "../../devices/fake_nvml.h"
#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "devices/DeviceList.h"
#include "fake_dialog.h"
#include "headless_ui.h"
#include "interactive/Compute.h"
#include "interactive/GUI.h"
#include "temp_dir.h"

namespace {

// The valid case that several tests load through the dialog.
const std::string pulse_case = std::string(CONFIG_FIXTURE_DIR) + "/case_pulse.yaml";

class GuiTest : public ::testing::Test {
protected:
    GuiTest() : devices("/nonexistent/cpuinfo", FakeNvml::api())
    {
        // Settings are set before the GUI is constructed, since the GUI is handed the command
        // buffer.
        cb.settings = std::make_shared<SettingsConfig>();
        gui = std::make_unique<GUI<float, float4>>(nullptr, nullptr, &devices, &com, &cb);
        auto fake = std::make_unique<FakeDialog>();
        // A raw pointer is kept before ownership moves into the GUI, so tests can set its answers
        // and read its calls.
        dialog = fake.get();
        gui->dialog = std::move(fake);
    }
    std::string draw() { return ui.frame([&] { gui->draw(); }); }
    // The first draw creates the window and button whose ID is looked up; the press is then
    // handled in the second draw.
    void press(const char* label)
    {
        draw();
        ui.press(ui.id({"Main Panel", label}));
        draw();
    }

    HeadlessUi ui;
    DeviceList devices;
    commands com;
    CommandBuffer cb;
    std::unique_ptr<GUI<float, float4>> gui;
    FakeDialog* dialog = nullptr;
};

TEST_F(GuiTest, StartPageOffersOnlyTheLauncher)
{
    const std::string text = draw();
    EXPECT_TRUE(contains(text, "SOLVER SETUP")) << text;
    EXPECT_TRUE(contains(text, "Select Config..."));
    EXPECT_FALSE(contains(text, "Device Selection"));
    // The launcher starts with this default path in its buffer.
    EXPECT_STREQ(gui->configPathBuffer, "../settings.yaml");
}

TEST_F(GuiTest, CancelChangesNothing)
{
    press("Select Config...");
    EXPECT_EQ(dialog->calls, 1);
    EXPECT_EQ(dialog->filter_name, "YAML files");
    EXPECT_EQ(dialog->filter_extension, "yaml");
    EXPECT_STREQ(gui->configPathBuffer, "../settings.yaml");
    EXPECT_TRUE(gui->configLoadError.empty());
    // On Cancel nothing is loaded and no error is recorded.
    EXPECT_EQ(gui->configuration, nullptr);
}

TEST_F(GuiTest, OkLoadsTheCaseAndShowsItsParameters)
{
    dialog->result = DialogResult::Okay;
    dialog->path = pulse_case;
    press("Select Config...");
    ASSERT_NE(gui->configuration, nullptr);
    // The loaded case is the very object the command buffer holds.
    EXPECT_EQ(cb.config, gui->configuration);
    EXPECT_STREQ(gui->configPathBuffer, pulse_case.c_str());
    const std::string text = draw();
    for (const char* part : {"Config: ", "1D Solver", "Physical Parameters", "Computed Parameters", "Device Selection",
                             "Probe Panel"})
        EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
    // Labels are padded so that every value starts in column 40: " Probe Offset" is 13 characters
    // followed by 27 spaces.
    EXPECT_TRUE(contains(text, " Probe Offset                           0.10000  m")) << text;
    // "c" is the lattice speed of sound, as in the case log: sqrt(1.4 T0) of
    // the 1-D lattice (T0 = 0.697953322), the gas's speed of sound in cells per step.
    char c_line[128];
    // sqrt(1.4 * 0.697953322) = sqrt(0.97713465) ≈ 0.98850 at 5 decimals.
    FormatParamLineFixed(c_line, sizeof c_line, "c", std::sqrt(1.4 * 0.697953322), 5, "");
    // Trailing padding is cut, so only the label, the gap and the value are searched for.
    const std::string c_shown(c_line, std::string(c_line).find_last_not_of(' ') + 1);
    // " c" (2 characters) plus 38 spaces puts the value at column 40, the same as the probe offset
    // line.
    EXPECT_EQ(c_shown, " c" + std::string(38, ' ') + "0.98850");
    EXPECT_TRUE(contains(text, c_shown)) << text;
}

// The page a run opens on: the case the run loaded, named by its own file,
// and the arithmetic its settings chose.
TEST(GuiOfARun, ShowsTheRunsCaseFileAndComputePrecision)
{
    HeadlessUi ui;
    DeviceList devices("/nonexistent/cpuinfo", FakeNvml::api());
    commands com;
    const struct {
        precisionMode compute;
        const char* shown;
    } cases[] = {{float_32, "fp32"}, {float_64, "fp64"}};
    for (const auto& c : cases) {
        CommandBuffer cb;
        cb.settings = std::make_shared<SettingsConfig>();
        // The compute precision is set before the Config is built from the case.
        cb.settings->precision_modes[ComputeType] = c.compute;
        cb.config = std::make_shared<Config>(cb.settings, pulse_case.c_str(), true);
        // Built after cb.config is set, so its constructor fills configPathBuffer with the run's
        // case path.
        GUI<float, float4> gui(nullptr, nullptr, &devices, &com, &cb);
        EXPECT_STREQ(gui.configPathBuffer, pulse_case.c_str());
        const std::string text = ui.frame([&] { gui.draw(); });
        EXPECT_TRUE(contains(text, "Config: " + pulse_case)) << text;
        char precision[128];
        FormatParamLine(precision, sizeof precision, "Precision", c.shown, "-");
        const std::string line(precision, std::string(precision).find_last_not_of(' ') + 1);
        EXPECT_TRUE(contains(text, line)) << c.shown << "\n" << text;
    }
}

TEST_F(GuiTest, ARejectedCaseShowsTheReasonAndKeepsTheRunsCase)
{
    // Pointer identity with this object shows whether the running case was replaced.
    auto running = std::make_shared<Config>();
    cb.config = running;
    TempDir dir;
    // A simulation section with nothing in it makes the load fail, as the following checks show.
    std::ofstream(dir.file("broken.yaml")) << "simulation: {}\n";
    dialog->result = DialogResult::Okay;
    dialog->path = dir.file("broken.yaml");
    // Clearing configuration brings back the launcher page.
    gui->configuration.reset();
    press("Select Config...");
    EXPECT_EQ(gui->configuration, nullptr);
    EXPECT_EQ(cb.config, running);
    EXPECT_FALSE(gui->configLoadError.empty());
    // The buffer shows the rejected file even though nothing was loaded.
    EXPECT_STREQ(gui->configPathBuffer, dir.file("broken.yaml").c_str());
    std::string text = draw();
    EXPECT_TRUE(contains(text, "SOLVER SETUP"));
    EXPECT_TRUE(contains(text, gui->configLoadError)) << text;

    dialog->path = pulse_case;
    press("Select Config...");
    EXPECT_TRUE(gui->configLoadError.empty());
    // A valid case afterwards clears the error and opens the parameter page.
    EXPECT_TRUE(contains(draw(), "Physical Parameters"));
}

// While the simulation thread runs, its solver, renderer and post-processor
// read the case they were built for; another case chosen then is not loaded.
TEST_F(GuiTest, CaseOfARunningSimulationIsNotReplaced)
{
    auto running = std::make_shared<Config>();
    cb.config = running;
    // While a run is marked active, a chosen case is refused and the run keeps its own.
    cb.run_active.store(true);
    dialog->result = DialogResult::Okay;
    dialog->path = pulse_case;
    press("Select Config...");
    EXPECT_EQ(cb.config, running);
    EXPECT_EQ(gui->configuration, nullptr);
    EXPECT_TRUE(contains(draw(), "cannot be changed while it runs")) << draw();

    cb.run_active.store(false);
    press("Select Config...");
    // Once the run is over, the same choice replaces cb.config, and the GUI holds that same
    // pointer.
    EXPECT_NE(cb.config, running);
    EXPECT_EQ(gui->configuration, cb.config);
    EXPECT_TRUE(gui->configLoadError.empty());
}

TEST_F(GuiTest, ADialogErrorIsShownOnEitherPage)
{
    dialog->result = DialogResult::Error;
    dialog->error = "no display";
    press("Select Config...");
    EXPECT_TRUE(contains(draw(), "no display"));
    // Loading a valid case moves to the parameter page, where the button reads "Change Config".
    dialog->result = DialogResult::Okay;
    dialog->path = pulse_case;
    press("Select Config...");
    dialog->result = DialogResult::Error;
    dialog->error = "dialog gone";
    press("Change Config");
    EXPECT_TRUE(contains(draw(), "Error: dialog gone"));
    // A failed dialog leaves the loaded case in place.
    EXPECT_NE(gui->configuration, nullptr);
}

TEST_F(GuiTest, LongPathsAreShownCutTo255BytesAndStillLoad)
{
    TempDir dir;
    std::filesystem::path deep = dir.path();
    while (deep.string().size() < 300) deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    const std::string path = (deep / "case.yaml").string();
    std::filesystem::copy_file(pulse_case, path);
    dialog->result = DialogResult::Okay;
    dialog->path = path;
    press("Select Config...");
    // The buffer holds only the first 255 bytes, yet the full path is the one loaded.
    EXPECT_EQ(std::string(gui->configPathBuffer), path.substr(0, 255));
    EXPECT_NE(gui->configuration, nullptr);
}

TEST_F(GuiTest, UnknownSolverKindAndPanelToggles)
{
    auto config = std::make_shared<Config>();
    // A SolverType value the GUI has no name for, so it shows "Unknown".
    config->type = static_cast<SolverType>(7);
    gui->configuration = config;
    EXPECT_TRUE(contains(draw(), "Unknown"));

    press("Simulation Panel");
    // compute_panels[3] belongs to "Simulation Panel"; a second press hides it again.
    EXPECT_TRUE(gui->compute_panels[3]->show);
    EXPECT_TRUE(contains(draw(), "Field Rendering"));
    press("Simulation Panel");
    EXPECT_FALSE(gui->compute_panels[3]->show);
    press("Floating Point Settings");
    EXPECT_TRUE(gui->compute_panels[2]->show);
    press("Probe Panel");
    EXPECT_TRUE(contains(draw(), "Signal Selection"));
}

}  // namespace

namespace {

TEST(UnusedPanelsTest, ControlDrawsItsKnobAndFieldsAndTheSecondHostItsFirstPanel)
{
    HeadlessUi ui;
    commands com;
    // Field 2 shows up as "(ID 2" and "Current: Density" in the control's text.
    com.selected_field = 2;
    Control control(&com, nullptr);
    std::string text = ui.frame([&] { control.render(); });
    for (const char* part : {"Simulation Panel", "Colormaps", "Speed", "50.00", "Current: Density", "(ID 2"})
        EXPECT_TRUE(contains(text, part)) << part << "\n" << text;

    ImGuiContext* current = ImGui::GetCurrentContext();
    // The host creates its own ImGui context but leaves the current one as it found it.
    GUI_Simulation host(nullptr, nullptr, &com);
    EXPECT_NE(host.ctx, nullptr);
    EXPECT_NE(host.ctx, current);
    EXPECT_EQ(ImGui::GetCurrentContext(), current);
    // The control is placed into the host's first panel slot before the host is drawn.
    host.panels[0] = &control;
    text = ui.frame([&] { host.render(); });
    EXPECT_TRUE(contains(text, "Main Pane1l")) << text;
    EXPECT_TRUE(contains(text, "Colormaps"));
}

}  // namespace
