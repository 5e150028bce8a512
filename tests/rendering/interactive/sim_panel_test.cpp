// The simulation panel driven by synthetic input in frames without a window.

#include <gtest/gtest.h>

#include <memory>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/physics_typedefs.h"
#include "headless_ui.h"
#include "interactive/SimPanel.h"

namespace {

// The case has fixed pressure, density and temperature, and dx and dt, which give a velocity scale
// of 500. The panel is declared after cb, so it is built with a pointer to an already constructed
// buffer.
class SimPanelTest : public ::testing::Test {
protected:
    SimPanelTest()
    {
        auto config = std::make_shared<Config>();
        config->params.variables[Pressure] = 101325.0;
        config->params.variables[Density] = 1.2;
        config->params.variables[Temperature] = 300.0;
        config->params.dx = 0.001;
        config->params.dt = 0.000002;
        config->exit_step = 100;
        cb.config = config;
    }

    std::string draw() { return ui.frame([&] { panel.render(); }); }
    // A field pick is a four-frame sequence. The first frame creates the combo, the second opens
    // its popup, then the item is pressed, and the last frame applies it.
    void pick_field(const char* name)
    {
        draw();
        ui.press(ui.id({"Simulation", "##field_select"}));
        draw();
        ImGuiWindow* popup = ui.window("##Combo_00");
        ASSERT_NE(popup, nullptr);
        ui.press(ImHashStr(name, 0, popup->IDStack[0]));
        draw();
    }
    // The field controls live in their own "##field_ctrl" window, inside the "fprops" table.
    ImGuiID limit_field(const char* id) { return ui.id({"##field_ctrl", "fprops", id}); }

    HeadlessUi ui;
    CommandBuffer cb;
    SimPanel panel{&cb};
};

// Entering 0 runs per frame is stored as 1, while other values are stored as typed.
TEST_F(SimPanelTest, RunsPerFrameOfZeroBecomesOne)
{
    cb.runs_per_frame = 4;
    draw();
    ui.enter_text(ui.id({"Simulation", "Control", "Runs/frame"}), "0", [&] { panel.render(); });
    EXPECT_EQ(cb.runs_per_frame, 1);
    ui.enter_text(ui.id({"Simulation", "Control", "Runs/frame"}), "25", [&] { panel.render(); });
    EXPECT_EQ(cb.runs_per_frame, 25);
}

// The button's label, and with it its ID, switches between "Run" and "Stop", so the second press
// targets "Stop".
TEST_F(SimPanelTest, RunButtonTogglesExecuteAndItsLabel)
{
    EXPECT_TRUE(contains(draw(), "Run"));
    ui.press(ui.id({"Simulation", "Control", "Run"}));
    draw();
    EXPECT_TRUE(cb.execute);
    EXPECT_TRUE(contains(draw(), "Stop"));
    ui.press(ui.id({"Simulation", "Control", "Stop"}));
    draw();
    EXPECT_FALSE(cb.execute);
}

// Until the panel picks a field, the combo shows the run's own selected_field, and -1 shows
// "None". A pick sets active_field and selected_field together.
TEST_F(SimPanelTest, TheFieldComboNamesTheFieldThePostprocessorColours)
{
    // Before the panel chose any, the combo names the run's own field.
    cb.selected_field = 1;
    std::string text = draw();
    EXPECT_TRUE(contains(text, "density")) << text;
    EXPECT_FALSE(contains(text, "None")) << text;
    EXPECT_FALSE(contains(text, "Field Max"));
    cb.selected_field = -1;
    EXPECT_TRUE(contains(draw(), "None"));

    cb.selected_field = 2;
    pick_field("u");
    EXPECT_EQ(panel.s.active_field, 5);
    EXPECT_EQ(cb.selected_field.load(), 5);
    text = draw();
    EXPECT_TRUE(contains(text, "Field Max")) << text;
    // Choosing it again hides its controls; the post-processor goes on colouring it.
    pick_field("u");
    EXPECT_EQ(panel.s.active_field, -1);
    EXPECT_EQ(cb.selected_field.load(), 5);
    text = draw();
    EXPECT_FALSE(contains(text, "Field Max"));
    EXPECT_FALSE(contains(text, "None")) << text;
}

// In physical units the limits are shown times the pressure scale. So 1.0 shows as 101325.0000 and
// 0.5 as 50662.5000. Edits made in that mode are thrown away.
TEST_F(SimPanelTest, PhysicalUnitsShowScaledLimitsAndDiscardEdits)
{
    cb.screen_limits = {1.0, 0.5};
    pick_field("pressure");
    cb.SI_units = true;
    const std::string text = draw();
    EXPECT_TRUE(contains(text, "101325.0000")) << text;
    EXPECT_TRUE(contains(text, "50662.5000")) << text;
    ui.enter_text(limit_field("##fmin"), "7", [&] { panel.render(); });
    EXPECT_EQ(cb.screen_limits.x, 1.0);
    EXPECT_EQ(cb.screen_limits.y, 0.5);

    cb.SI_units = false;
    draw();
    // Without physical units, typed limits are stored as they are, even with the minimum above the
    // maximum.
    ui.enter_text(limit_field("##fmin"), "7", [&] { panel.render(); });
    ui.enter_text(limit_field("##fmax"), "-2", [&] { panel.render(); });
    EXPECT_EQ(cb.screen_limits.x, 7.0);
    EXPECT_EQ(cb.screen_limits.y, -2.0);
}

// Indices 0 and 1 scale by density, 2 by pressure and 3 by temperature, while 4 is unscaled.
// Indices 5 and 6 scale by dx / dt = 0.001 / 0.000002 = 500. An index outside 0 to 6, or a null
// config, gives 1.
TEST_F(SimPanelTest, PhysicalUnitScales)
{
    const Config& c = *cb.config;
    EXPECT_EQ(SimPanel::physical_scale(0, &c), 1.2);
    EXPECT_EQ(SimPanel::physical_scale(1, &c), 1.2);
    EXPECT_EQ(SimPanel::physical_scale(2, &c), 101325.0);
    EXPECT_EQ(SimPanel::physical_scale(3, &c), 300.0);
    EXPECT_EQ(SimPanel::physical_scale(4, &c), 1.0);
    EXPECT_DOUBLE_EQ(SimPanel::physical_scale(5, &c), 500.0);  // dx / dt
    EXPECT_DOUBLE_EQ(SimPanel::physical_scale(6, &c), 500.0);
    for (const int outside : {-1, 7, 1000}) EXPECT_EQ(SimPanel::physical_scale(outside, &c), 1.0);
    EXPECT_EQ(SimPanel::physical_scale(2, nullptr), 1.0);
}

// The Step button has no effect unless step mode is on. The autoset button works through the
// cb.autoset atomic.
TEST_F(SimPanelTest, StepOnlyInStepModeAndAutosetThroughItsAtomic)
{
    draw();
    ui.press(ui.id({"Simulation", "Options", "Step"}));
    draw();
    EXPECT_FALSE(panel.s.step_once);
    ui.press(ui.id({"Simulation", "Options", "Step mode", "##v"}));
    draw();
    EXPECT_TRUE(panel.s.step_mode);
    ui.press(ui.id({"Simulation", "Options", "Step"}));
    draw();
    EXPECT_TRUE(panel.s.step_once);

    pick_field("density");
    ui.press(ui.id({"##field_ctrl", "fprops", "##autoset1"}));
    draw();
    EXPECT_TRUE(cb.autoset.load());
}

TEST_F(SimPanelTest, SolverTimeIsShownInSecondsAndTheEtaFromTheSolverTimeStillToGo)
{
    // Case: 2 us a step (dt), the end event at 100 us. After 20 steps of 3 per
    // frame, 60 us are left, 10 frames of 20 ms each.
    cb.config->type = Solver2D;
    cb.execute = true;
    cb.runs_per_frame = 3;
    cb.step_id = 20;
    cb.solverTime = 40.0;  // microseconds
    cb.runtime = 20.0;     // milliseconds per frame
    const std::string text = draw();
    // 40 microseconds is shown as 4.000e-05 seconds.
    EXPECT_TRUE(contains(text, "4.000e-05 s")) << text;
    EXPECT_TRUE(contains(text, "0.2 s")) << text;
    EXPECT_TRUE(contains(text, "20")) << text;
}

TEST_F(SimPanelTest, WindowBackgroundIsOpaque)
{
    // The panel opens over "Main Panel": any transparency lets that text through.
    draw();
    ImGuiWindow* window = ui.window("Simulation");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(drawn_alpha(*window, ImVec4(0.11f, 0.11f, 0.13f, 1.0f)), 255);
}

}  // namespace
