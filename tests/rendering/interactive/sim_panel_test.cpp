// The simulation panel driven by synthetic input in frames without a window.

#include <gtest/gtest.h>

#include <memory>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/physics_typedefs.h"
#include "headless_ui.h"
#include "interactive/SimPanel.h"

namespace {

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
    ImGuiID limit_field(const char* id) { return ui.id({"##field_ctrl", "fprops", id}); }

    HeadlessUi ui;
    CommandBuffer cb;
    SimPanel panel{&cb};
};

TEST_F(SimPanelTest, RunsPerFrameOfZeroBecomesOne)
{
    cb.runs_per_frame = 4;
    draw();
    ui.enter_text(ui.id({"Simulation", "Control", "Runs/frame"}), "0", [&] { panel.render(); });
    EXPECT_EQ(cb.runs_per_frame, 1);
    ui.enter_text(ui.id({"Simulation", "Control", "Runs/frame"}), "25", [&] { panel.render(); });
    EXPECT_EQ(cb.runs_per_frame, 25);
}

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

TEST_F(SimPanelTest, ReselectingTheActiveFieldDeselectsIt)
{
    cb.selected_field = 2;
    std::string text = draw();
    EXPECT_TRUE(contains(text, "None"));
    EXPECT_FALSE(contains(text, "Field Max"));
    pick_field("u");
    EXPECT_EQ(panel.s.active_field, 5);
    EXPECT_EQ(cb.selected_field.load(), 5);
    text = draw();
    EXPECT_TRUE(contains(text, "Field Max")) << text;
    pick_field("u");
    EXPECT_EQ(panel.s.active_field, -1);
    EXPECT_EQ(cb.selected_field.load(), 5);  // the last value written stays
    EXPECT_TRUE(contains(draw(), "None"));
}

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
    ui.enter_text(limit_field("##fmin"), "7", [&] { panel.render(); });
    ui.enter_text(limit_field("##fmax"), "-2", [&] { panel.render(); });
    EXPECT_EQ(cb.screen_limits.x, 7.0);
    EXPECT_EQ(cb.screen_limits.y, -2.0);
}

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

TEST_F(SimPanelTest, EtaIsNegativeOnceTheExitStepIsPassed)
{
    cb.step_id = 150;
    cb.runtime = 20.0;  // ms per frame
    cb.solverTime = 2.5e-3;
    const std::string text = draw();
    EXPECT_TRUE(contains(text, "-1.0 s")) << text;  // (100 - 150) · 20 · 0.001
    EXPECT_TRUE(contains(text, "2.500e-03 s")) << text;
    EXPECT_TRUE(contains(text, "150")) << text;
}

}  // namespace
