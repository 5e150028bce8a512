// The control window under a display: screenshots of the main panel before
// and after a case is loaded and with the simulation and probes panels open,
// saved as PNG files in the build tree.

#include <gtest/gtest.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/SettingsConfig.h"
#include "fake_dialog.h"
#include "interactive/InteractiveRenderer.h"

namespace {

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    std::size_t distinct_colours() const
    {
        std::set<unsigned> colours;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        return colours.size();
    }
    // Pixels brighter than the panel backgrounds: text and highlights.
    std::size_t bright_pixels() const
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 450) ++n;
        return n;
    }
};

// The frame in the back buffer of the current context, top row first.
Screenshot capture(GLFWwindow* window)
{
    Screenshot shot;
    glfwGetFramebufferSize(window, &shot.width, &shot.height);
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, shot.width, shot.height, GL_RGB, GL_UNSIGNED_BYTE, shot.rgb.data());
    const std::size_t row = static_cast<std::size_t>(shot.width) * 3;
    std::vector<unsigned char> flipped(shot.rgb.size());
    for (int y = 0; y < shot.height; ++y)
        std::copy_n(shot.rgb.data() + static_cast<std::size_t>(shot.height - 1 - y) * row, row,
                    flipped.data() + static_cast<std::size_t>(y) * row);
    shot.rgb.swap(flipped);
    return shot;
}

void save(const Screenshot& shot, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    ASSERT_NE(stbi_write_png(path.c_str(), shot.width, shot.height, 3, shot.rgb.data(), shot.width * 3), 0) << path;
}

class ControlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (make test runs this under Xvfb)";
        cb.settings = std::make_shared<SettingsConfig>();
        open(dim3{1200, 900, 1});
    }
    // A control window for the settings' window extent `screen`.
    void open(dim3 screen)
    {
        ui.reset();
        char title[] = "controls";
        ui = std::make_unique<InteractiveRenderer<float, float4>>(screen, &cb, title);
        auto fake = std::make_unique<FakeDialog>();
        dialog = fake.get();
        ui->interactive->dialog = std::move(fake);
    }
    void load_case()
    {
        dialog->result = DialogResult::Okay;
        dialog->path = std::string(CONFIG_FIXTURE_DIR) + "/case_wedge.yaml";
        ui->interactive->BrowseForConfig();
        ASSERT_NE(cb.config, nullptr);
    }
    // A window of the GUI's panel context, as the last frame left it.
    ImGuiWindow* panel_window(const char* name)
    {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(ui->interactive->ctx);
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        ImGui::SetCurrentContext(previous);
        return window;
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) ui->render();
    }
    // Renders a few frames and keeps the last one.
    Screenshot shoot()
    {
        Screenshot shot;
        ui->interactive->before_swap = [&] { shot = capture(ui->window); };
        frames(3);
        ui->interactive->before_swap = nullptr;
        return shot;
    }

    CommandBuffer cb;
    std::unique_ptr<InteractiveRenderer<float, float4>> ui;
    FakeDialog* dialog = nullptr;
};

TEST_F(ControlWindowTest, MainPanelBeforeAndAfterACaseAndWithPanelsOpen)
{
    ASSERT_NE(ui->window, nullptr);
    EXPECT_EQ(glfwGetWindowAttrib(ui->window, GLFW_CONTEXT_VERSION_MAJOR), 4);
    EXPECT_EQ(glfwGetWindowAttrib(ui->window, GLFW_CONTEXT_VERSION_MINOR), 6);
    EXPECT_EQ(glfwGetWindowAttrib(ui->window, GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);

    const Screenshot start = shoot();
    save(start, "ui_main_panel_start.png");
    EXPECT_GT(start.distinct_colours(), 8u);
    EXPECT_GT(start.bright_pixels(), 200u);  // "SOLVER SETUP" and the button label

    dialog->result = DialogResult::Okay;
    dialog->path = std::string(CONFIG_FIXTURE_DIR) + "/case_pulse.yaml";
    ui->interactive->BrowseForConfig();
    ASSERT_NE(cb.config, nullptr);
    const Screenshot loaded = shoot();
    save(loaded, "ui_main_panel_loaded.png");
    EXPECT_GT(loaded.bright_pixels(), start.bright_pixels());  // the parameter summary

    // A run under way, colouring the density.
    cb.execute = true;
    cb.selected_field = 1;
    cb.solverTime = 326.2;  // microseconds
    cb.step_id = 98;
    cb.runtime = 12.5;  // milliseconds a frame
    ui->interactive->compute_panels[3]->show = true;
    ui->interactive->compute_panels[4]->show = true;
    const Screenshot panels = shoot();
    save(panels, "ui_simulation_and_probes_panels.png");
    EXPECT_GT(panels.distinct_colours(), loaded.distinct_colours());
}

// The shock tube's settings ask for a window of 600 x 60, the size of its
// field raster. The control window opens larger, and "Main Panel" shows the
// loaded case whole in it.
TEST_F(ControlWindowTest, AFieldSizedWindowStillHoldsTheLoadedMainPanel)
{
    open(dim3{600, 60, 1});
    int width = 0, height = 0;
    glfwGetWindowSize(ui->window, &width, &height);
    EXPECT_EQ(width, static_cast<int>(kControlWindowMinWidth));
    EXPECT_EQ(height, static_cast<int>(kControlWindowMinHeight));

    load_case();
    const Screenshot loaded = shoot();
    save(loaded, "ui_main_panel_in_a_600x60_settings_window.png");
    ImGuiWindow* main_panel = panel_window("Main Panel");
    ASSERT_NE(main_panel, nullptr);
    EXPECT_LE(main_panel->Pos.x + main_panel->Size.x, static_cast<float>(width));
    EXPECT_LE(main_panel->Pos.y + main_panel->Size.y, static_cast<float>(height));
    // Nothing of the page lies beyond the window's edges.
    EXPECT_EQ(main_panel->ScrollMax.x, 0.0f);
    EXPECT_EQ(main_panel->ScrollMax.y, 0.0f) << "content height " << main_panel->ContentSize.y;
    // The simulation panel, every section open, fits in the window too, and
    // hides the page beneath it.
    ui->interactive->compute_panels[3]->show = true;
    save(shoot(), "ui_simulation_panel_in_a_600x60_settings_window.png");
    ImGuiWindow* simulation = panel_window("Simulation");
    ASSERT_NE(simulation, nullptr);
    EXPECT_LE(simulation->Pos.x + simulation->Size.x, static_cast<float>(width));
    EXPECT_LE(simulation->Pos.y + simulation->Size.y, static_cast<float>(height));
    EXPECT_EQ(simulation->ScrollMax.y, 0.0f);

    // A larger request is kept as it is.
    open(dim3{1000, 950, 1});
    glfwGetWindowSize(ui->window, &width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 950);
}

TEST(ControlWindowSize, AtLeastTheMinimumThatTheScreenHolds)
{
    const struct {
        dim3 work_area, requested, size;
    } cases[] = {
        {{0, 0, 1}, {600, 60, 1}, {720, 920, 1}},        // no monitor to ask
        {{1280, 1024, 1}, {600, 60, 1}, {720, 920, 1}},  // the shock tube's settings
        {{1280, 1024, 1}, {1200, 900, 1}, {1200, 920, 1}},
        {{1280, 1024, 1}, {600, 1000, 1}, {720, 1000, 1}},
        {{1366, 738, 1}, {600, 60, 1}, {720, 738, 1}},  // a laptop screen less its task bar
    };
    for (const auto& c : cases) {
        const dim3 size = control_window_size(c.requested, control_window_minimum(c.work_area));
        EXPECT_EQ(size.x, c.size.x) << c.requested.x << " x " << c.requested.y << " on " << c.work_area.y;
        EXPECT_EQ(size.y, c.size.y) << c.requested.x << " x " << c.requested.y << " on " << c.work_area.y;
    }
}

TEST_F(ControlWindowTest, WindowCountsAsOpenUntilAskedToClose)
{
    // While no case is loaded the run waits on an open window only.
    EXPECT_TRUE(ui->windowOpen());
    frames(1);
    EXPECT_TRUE(ui->windowOpen());
    glfwSetWindowShouldClose(ui->window, GLFW_TRUE);
    EXPECT_FALSE(ui->windowOpen());
}

TEST_F(ControlWindowTest, RenderLeavesTheCallersContextsCurrent)
{
    ImGuiContext* other = ImGui::CreateContext();
    ImGui::SetCurrentContext(other);
    glfwMakeContextCurrent(nullptr);
    frames(1);
    EXPECT_EQ(ImGui::GetCurrentContext(), other);
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    ImGui::DestroyContext(other);
}

}  // namespace
