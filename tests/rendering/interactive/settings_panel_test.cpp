// The settings panel: the physics list and its re-read of the case, the case
// inspector, the probe inspector and the settings editor.

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "driver/ProbeList.h"
#include "headless_ui.h"
#include "interactive/Settings.h"
#include "temp_dir.h"

namespace {

// dx starts at 0.25 so that a re-read of the case shows up as a changed value. Of the two physics
// files, "good.yaml" is copied from the fixtures and "bad.yaml" has an empty simulation section.
// The temporary folder is declared first, so it outlives the panel that lists it.
class SettingsPanelTest : public ::testing::Test {
protected:
    SettingsPanelTest()
    {
        cb.config = std::make_shared<Config>();
        cb.config->params.dx = 0.25;
        cb.settings = std::make_shared<SettingsConfig>();
        std::filesystem::create_directories(dir.file("physics"));
        std::filesystem::copy_file(std::string(CONFIG_FIXTURE_DIR) + "/case_update.yaml",
                                   dir.file("physics/good.yaml"));
        std::ofstream(dir.file("physics/bad.yaml")) << "simulation: {}\n";
        panel = std::make_unique<Settings>(&cb);
        // The panel lists the temporary physics folder instead of its default one.
        panel->physics_dir = dir.file("physics");
    }

    std::string draw() { return ui.frame([&] { panel->render(); }); }
    // A pick takes four frames. The first makes the combo, the second opens its popup, then the
    // item is pressed, and the last frame applies the choice.
    void pick(const char* file)
    {
        draw();
        ui.press(ui.id({"Settings", "Configuration Files", "##yaml_files_Physics"}));
        draw();
        ImGuiWindow* popup = ui.window("##Combo_00");
        ASSERT_NE(popup, nullptr);
        ui.press(ImHashStr(file, 0, popup->IDStack[0]));
        draw();
    }

    TempDir dir;
    HeadlessUi ui;
    CommandBuffer cb;
    std::unique_ptr<Settings> panel;
};

// drawn_alpha returns the opacity of the window's drawn background for the given colour, where 255
// means fully opaque.
TEST_F(SettingsPanelTest, WindowBackgroundsAreOpaque)
{
    // The windows open over "Main Panel" and over each other.
    pick("good.yaml");
    draw();
    const struct {
        const char* window;
        ImVec4 background;
    } windows[] = {{"Settings", ImVec4(0.12f, 0.12f, 0.14f, 1.0f)},
                   {"System Inspector", ImVec4(0.10f, 0.10f, 0.12f, 1.0f)},
                   {"Probe Inspector", ImVec4(0.10f, 0.10f, 0.12f, 1.0f)}};
    for (const auto& w : windows) {
        ImGuiWindow* window = ui.window(w.window);
        ASSERT_NE(window, nullptr) << w.window;
        EXPECT_EQ(drawn_alpha(*window, w.background), 255) << w.window;
    }
}

// With no file picked, neither the inspector nor the editor is drawn. Both fixture files are
// already listed.
TEST_F(SettingsPanelTest, BeforeAnyPickOnlyTheListAndTheEmptyProbeInspector)
{
    const std::string text = draw();
    EXPECT_TRUE(contains(text, "Configuration Files")) << text;
    EXPECT_TRUE(contains(text, "Select .yaml file..."));
    EXPECT_TRUE(contains(text, "Probe Lists"));
    EXPECT_TRUE(contains(text, "  Select a probe list above."));
    EXPECT_FALSE(contains(text, "System Inspector"));
    EXPECT_FALSE(contains(text, "Configuration Editor"));
    EXPECT_EQ(panel->physics_available_configs.size(), 2u);
}

// The config path joins physics_dir with the picked name. The case values come from the fixture,
// with a width of 600 and dx 0.0005.
TEST_F(SettingsPanelTest, PickingAFileReReadsTheCaseFromTheListingFolder)
{
    pick("good.yaml");
    EXPECT_EQ(panel->config_path, dir.file("physics/good.yaml"));
    EXPECT_EQ(cb.config->dims.sim.x, 600u);
    EXPECT_DOUBLE_EQ(cb.config->params.dx, 0.0005);
    const std::string text = draw();
    EXPECT_TRUE(contains(text, "System Inspector")) << text;
    EXPECT_TRUE(contains(text, "350.0000")) << text;  // temperature

    // The same file again is not re-read: a change to it stays unseen.
    cb.config->params.dx = 0.125;
    // Picking the file that is already selected triggers no re-read, so the manually set dx of
    // 0.125 survives.
    pick("good.yaml");
    EXPECT_EQ(cb.config->params.dx, 0.125);
}

// A failed re-read leaves the case alone and keeps its message in update_error. The next
// successful pick clears that message.
TEST_F(SettingsPanelTest, AFailingReReadIsShownAndTheCaseKept)
{
    pick("bad.yaml");
    EXPECT_EQ(cb.config->params.dx, 0.25);
    std::string text = draw();
    EXPECT_TRUE(contains(text, "Error: ")) << text;
    EXPECT_FALSE(panel->update_error.empty());
    pick("good.yaml");
    EXPECT_TRUE(panel->update_error.empty());
    EXPECT_FALSE(contains(draw(), "Error: "));
}

TEST_F(SettingsPanelTest, InspectorEditsChangeTheSharedCase)
{
    pick("good.yaml");
    // The row widget sits under the window, the section and the "dx" row, and it writes straight
    // into the shared cb.config.
    ui.enter_text(ui.id({"System Inspector", "Domain (Lattice)", "dx", "##val"}), "0.002", [&] { panel->render(); });
    EXPECT_DOUBLE_EQ(cb.config->params.dx, 0.002);
}

// List 1 has offset 1234 and two probes. Its first probe is named, and its second has only a
// location and a pressure.
TEST_F(SettingsPanelTest, ProbeInspectorSelectsListsAndProbes)
{
    ProbeConfig probes;
    probes.lists.resize(2);
    probes.lists[1].offset = 1234;
    probes.lists[1].probes.resize(2);
    std::snprintf(probes.lists[1].probes[0].name, 64, "%s", "inlet");
    probes.lists[1].probes[1].location = 77;
    probes.lists[1].probes[1].pressure = 5000.0;
    cb.probes = &probes;

    std::string text = draw();
    EXPECT_TRUE(contains(text, "1234 offset  |  2 probes")) << text;
    // Clicking a list selects it and shows its probes. An unnamed probe is labelled by its index.
    ui.press(ui.id({"Probe Inspector", "Lists", 1, "List 1"}));
    text = draw();
    EXPECT_EQ(panel->selected_list_idx, 1);
    EXPECT_TRUE(contains(text, "inlet")) << text;
    EXPECT_TRUE(contains(text, "Probe 1")) << text;  // no name
    EXPECT_TRUE(contains(text, "loc 77")) << text;
    EXPECT_FALSE(contains(text, "Select a probe list above."));

    // Selecting a probe shows its physical values, and the pressure prints in the four-decimal
    // fixed form.
    ui.press(ui.id({"Probe Inspector", "##probe_list", 1, "Probe 1"}));
    text = draw();
    EXPECT_EQ(panel->selected_probe_idx, 1);
    EXPECT_TRUE(contains(text, "Physical Values")) << text;
    EXPECT_TRUE(contains(text, "5000.0000")) << text;

    // Clicking the selected list again clears both the list and the probe selection.
    ui.press(ui.id({"Probe Inspector", "Lists", 1, "List 1"}));  // deselects
    text = draw();
    EXPECT_EQ(panel->selected_list_idx, -1);
    EXPECT_EQ(panel->selected_probe_idx, -1);
    EXPECT_TRUE(contains(text, "  Select a probe list above."));
    // The pointer is cleared because the probes object is local and is gone before the fixture is
    // torn down.
    cb.probes = nullptr;
}

// Setting selected_idx to 0 opens the editor. The working folder is moved because the save is
// written to "configurations/updated.yaml" relative to it.
TEST_F(SettingsPanelTest, EditorChoicesAreSavedAndCloseIt)
{
    SettingsConfig& s = *cb.settings;
    s.sim_threads = dim3{16, 16, 1};
    cb.config->dims.sim = dim3{100, 50, 1};
    panel->selected_idx = 0;
    std::filesystem::create_directories(dir.file("work"));
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.file("work"));

    std::string text = draw();
    EXPECT_TRUE(contains(text, "Configuration Editor")) << text;
    EXPECT_TRUE(contains(text, "System Synced"));
    ui.press(ui.id({"Configuration Editor", "FP Precision", "Register Type", "double"}));
    draw();
    // A choice marks the settings as not applied until the save succeeds.
    EXPECT_EQ(s.precision_modes[1], float_64);
    EXPECT_FALSE(s.applied);
    ui.press(ui.id({"Configuration Editor", "Buffers", "Device Dist", "Device"}));
    draw();
    EXPECT_EQ(s.buffer_types[3], static_cast<memoryType>(3));
    // A thread count of 0 is raised to 1.
    ui.enter_text(ui.id({"Configuration Editor", "Parameters", "##threads", 0, ""}), "0", [&] { panel->render(); });
    EXPECT_EQ(s.sim_threads.x, 1u);  // at least one thread per axis
    // The block counts fit dims / threads + 1 with integer division, giving 100 / 1 + 1 = 101 and
    // 50 / 16 + 1 = 4.
    EXPECT_EQ(s.sim.block.x, 101u);
    EXPECT_EQ(s.sim.block.y, 4u);

    // Without the folder the save fails: shown, and the editor stays open.
    text = draw();
    EXPECT_TRUE(contains(text, "Apply Changes")) << text;
    ui.press(ui.id({"Configuration Editor", "Apply Changes"}));
    draw();
    text = draw();  // the error is shown from the next frame on
    // A failed save keeps the editor open at selected_idx 0.
    EXPECT_EQ(panel->selected_idx, 0);
    EXPECT_TRUE(contains(text, "Error: ")) << text;

    std::filesystem::create_directories(dir.file("configurations"));
    ui.press(ui.id({"Configuration Editor", "Apply Changes"}));
    draw();
    // The working folder is restored before the checks, so a failed expectation does not move
    // later tests.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(panel->selected_idx, -1);
    EXPECT_TRUE(s.applied);
    const YAML::Node saved = YAML::LoadFile(dir.file("configurations/updated.yaml"));
    EXPECT_EQ(saved["runtime"]["precision"]["register"].as<std::string>().empty(), false);
    EXPECT_EQ(saved["runtime"]["thread_config"]["x"].as<int>(), 1);
}

}  // namespace
