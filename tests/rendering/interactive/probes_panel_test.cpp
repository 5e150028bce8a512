// The probes panel: marker placement and reuse, the selection table's clamps
// and messages, and the bounds of the signal plot.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "headless_ui.h"
#include <implot_internal.h>  // after implot.h
#include "interactive/Probes.h"
#include "platform/device.h"

namespace {

// The fixture is typed, and T is the element type of offset_data, so the double panel is checked
// in double values. Members are destroyed in reverse order, so the panel goes before the
// CommandBuffer whose pointer it holds.
template <typename Panel>
class ProbesPanelTest : public ::testing::Test {
protected:
    using T = std::remove_reference_t<decltype(std::declval<Panel>().offset_data[0])>;

    ProbesPanelTest()
    {
        auto config = std::make_shared<Config>();
        // A case width of 5 gives the panel five abscissae.
        config->dims.sim = dim3{5, 3, 1};
        cb.config = config;
        panel = std::make_unique<Panel>(dim3{1, 1, 1}, &cb);
    }
    // Each call draws one frame of the panel and returns its text.
    std::string draw() { return ui.frame([&] { panel->render(); }); }

    HeadlessUi ui;
    CommandBuffer cb;
    std::unique_ptr<Panel> panel;
};

using PanelTypes = ::testing::Types<Probes<float, float4>, Probes<double, double4>>;
// Every typed test runs once for the float panel and once for the double panel.
TYPED_TEST_SUITE(ProbesPanelTest, PanelTypes);

// The abscissae count from 0 to the case width minus one. Without a case config they stay empty.
TYPED_TEST(ProbesPanelTest, AbscissaeFollowTheCaseWidth)
{
    using T = typename TestFixture::T;
    EXPECT_EQ(this->panel->offset_data, (std::vector<T>{0, 1, 2, 3, 4}));
    EXPECT_EQ(this->panel->name, "Simulation Probes");
    EXPECT_EQ(this->panel->p, nullptr);
    CommandBuffer no_case;
    EXPECT_TRUE(TypeParam(dim3{1, 1, 1}, &no_case).offset_data.empty());
}

// add_probe clamps x to [0, 1023] but leaves y as given. Each new probe is named by its slot and
// becomes the selected one.
TYPED_TEST(ProbesPanelTest, AddedProbesAreClampedInXAndReuseRemovedSlots)
{
    auto& panel = *this->panel;
    panel.add_probe(2000, 2000);
    ASSERT_EQ(panel.probes.size(), 1u);
    EXPECT_EQ(panel.probes[0].x, 1023.0);
    EXPECT_EQ(panel.probes[0].y, 2000.0);
    EXPECT_STREQ(panel.probes[0].name, "Probe 0");
    panel.add_probe(-5, 10);
    EXPECT_EQ(panel.probes[1].x, 0.0);
    EXPECT_EQ(panel.selected_probe, 1);

    std::string text = this->draw();
    EXPECT_TRUE(contains(text, "Probe 1")) << text;
    EXPECT_TRUE(contains(text, "(1023, 2000)")) << text;
    // The "x" button of row 0 deactivates that probe but leaves the selection alone. Removing the
    // selected row 1 clears the selection to -1.
    this->ui.press(this->ui.id({"Probes", 0, "x"}));
    this->draw();
    EXPECT_FALSE(panel.probes[0].active);
    EXPECT_EQ(panel.selected_probe, 1);
    this->ui.press(this->ui.id({"Probes", 1, "x"}));
    this->draw();
    EXPECT_EQ(panel.selected_probe, -1);

    // The next probe reuses inactive slot 0 instead of growing the list, and it keeps that slot's
    // name.
    panel.add_probe(3, 4);
    EXPECT_EQ(panel.probes.size(), 2u);
    EXPECT_STREQ(panel.probes[0].name, "Probe 0");
    EXPECT_TRUE(panel.probes[0].active);
    EXPECT_EQ(panel.selected_probe, 0);
}

// The first draw creates the input widgets that enter_text targets. A typed X of 1500 is clamped
// just like add_probe.
TYPED_TEST(ProbesPanelTest, ManualAddUsesTheTypedPosition)
{
    this->draw();
    const auto render = [&] { this->panel->render(); };
    this->ui.enter_text(this->ui.id({"Probes", "X##manual"}), "1500", render);
    this->ui.enter_text(this->ui.id({"Probes", "Y##manual"}), "12.5", render);
    this->ui.press(this->ui.id({"Probes", "Add"}));
    this->draw();
    ASSERT_EQ(this->panel->probes.size(), 1u);
    EXPECT_EQ(this->panel->probes[0].x, 1023.0);
    EXPECT_EQ(this->panel->probes[0].y, 12.5);
}

// Each row sets the selection directly, and one frame is drawn. The clamp message must appear
// exactly when a field changed. Lengths are held between 1 and 1000000 whatever the element type.
// pos_x is held between 0 and 999 here.
TYPED_TEST(ProbesPanelTest, SelectionIsClampedAndTheClampAnnounced)
{
    auto& panel = *this->panel;
    const char* clamp_message = "Input was out of range and has been clamped.";
    const struct {
        int pos_x, length;
        BufferType type;
        int want_pos_x, want_length;
        bool clamped;
    } cases[] = {
        {10, 3000, Float, 10, 3000, false},
        {-4, 3000, Float, 0, 3000, true},
        {5000, 3000, Float, 999, 3000, true},
        {0, 0, Float, 0, 1, true},
        {0, 2000000, Float, 0, 1000000, true},
        {0, 2000000, Double, 0, 1000000, true},
    };
    for (const auto& c : cases) {
        panel.sel.pos_x = c.pos_x;
        panel.sel.length = c.length;
        panel.sel.type = c.type;
        const std::string text = this->draw();
        EXPECT_EQ(panel.sel.pos_x, c.want_pos_x) << c.pos_x;
        EXPECT_EQ(panel.sel.length, c.want_length) << c.length;
        EXPECT_EQ(contains(text, clamp_message), c.clamped) << c.pos_x << " " << c.length << "\n" << text;
        EXPECT_TRUE(contains(text, "1000000 elements")) << text;  // max selection, either type
        // A million doubles at 8 bytes each is 8 MB, which stays under the warning threshold.
        EXPECT_FALSE(contains(text, "selections above ~10 MB"));  // at most 8 MB here
        // After a draw, the request size follows the clamped selection length.
        EXPECT_EQ(this->cb.request.size, static_cast<std::uint64_t>(c.length));
    }
}

// 2000000 doubles take 16000000 bytes, which is 16000000 / 1048576 = 15.3 MB and so triggers the
// warning.
TYPED_TEST(ProbesPanelTest, LargeSelectionsWarnAndTheCapBindsAboveAGibibyte)
{
    SelectionState sel;
    sel.length = 2000000;
    sel.type = Double;  // 16 MB
    std::string text = this->ui.frame([&] {
        ImGui::Begin("Table");
        TypeParam::DrawSelectionTable(sel, 4000, 4000);
        ImGui::End();
    });
    EXPECT_TRUE(contains(text, "Selection is 15.3 MB - selections above ~10 MB")) << text;
    // On a 20000 by 20000 grid, the length is capped at 134217728 elements. At 8 bytes each that
    // is exactly one gibibyte.
    sel.length = 200000000;
    sel.type = Double;
    text = this->ui.frame([&] {
        ImGui::Begin("Table");
        TypeParam::DrawSelectionTable(sel, 20000, 20000);
        ImGui::End();
    });
    EXPECT_EQ(sel.length, 134217728);
    EXPECT_TRUE(contains(text, "134217728 elements")) << text;
}

// plot_count is the smallest of three limits: the buffer's element capacity, the abscissae count
// and the requested length.
TYPED_TEST(ProbesPanelTest, SignalPlotStaysWithinTheBufferAndTheAbscissae)
{
    using T = typename TestFixture::T;
    auto& panel = *this->panel;
    Request& request = this->cb.request;
    request.size = 3000;
    // A request size with no buffer yields zero points.
    EXPECT_EQ(panel.plot_count(), 0u);  // no buffer
    this->draw();

    std::vector<T> values(3, T(1));
    request.buffer.data = values.data();
    request.buffer.size = values.size() * sizeof(T);
    EXPECT_EQ(panel.plot_count(), 3u);  // the buffer's capacity
    std::vector<T> more(100, T(2));
    request.buffer.data = more.data();
    request.buffer.size = more.size() * sizeof(T);
    EXPECT_EQ(panel.plot_count(), 5u);  // the abscissae
    panel.sel.length = 2;
    this->draw();
    EXPECT_EQ(panel.plot_count(), 2u);  // the request
    // The buffer is cleared so the command buffer keeps no pointers into the local vectors after
    // they go out of scope.
    request.buffer = {};
}

}  // namespace

namespace {

// The domain plot spans a fixed [0, 1024] square. A quarter across and halfway up should map to
// about (256, 512), within 8 units to allow for pixel rounding.
TYPED_TEST(ProbesPanelTest, RightClickInTheDomainAddsAProbeThere)
{
    this->draw();
    // The plot is looked up in the ImPlot context by its window-scoped ID.
    ImPlotPlot* plot = this->ui.plot_context()->Plots.GetByKey(this->ui.id({"Probes", "Domain"}));
    ASSERT_NE(plot, nullptr);
    const ImRect area = plot->PlotRect;
    ImGuiIO& io = ImGui::GetIO();
    // A quarter across and halfway up the fixed [0, 1024] square.
    io.AddMousePosEvent(area.Min.x + area.GetWidth() * 0.25f, area.Min.y + area.GetHeight() * 0.5f);
    this->draw();
    io.AddMouseButtonEvent(ImGuiMouseButton_Right, true);
    this->draw();
    io.AddMouseButtonEvent(ImGuiMouseButton_Right, false);
    const std::string text = this->draw();
    EXPECT_NEAR(this->panel->context_menu_pos.x, 256.0, 8.0);
    EXPECT_NEAR(this->panel->context_menu_pos.y, 512.0, 8.0);
    EXPECT_TRUE(contains(text, "Add probe here")) << text;

    // The context popup's items are hashed under the popup's first ID, just as combo items are.
    ImGuiWindow* popup = this->ui.window("##Popup_");
    ASSERT_NE(popup, nullptr);
    this->ui.press(ImHashStr("Add probe here", 0, popup->IDStack[0]));
    this->draw();
    ASSERT_EQ(this->panel->probes.size(), 1u);
    // The probe is placed at the recorded menu position, not at the current mouse position.
    EXPECT_EQ(this->panel->probes[0].x, this->panel->context_menu_pos.x);
    EXPECT_EQ(this->panel->probes[0].y, this->panel->context_menu_pos.y);
    EXPECT_TRUE(contains(this->draw(), "Probe 0"));
}

}  // namespace
