// The device panels: the compute table's stats and device choice, the
// metrics toggles and their graphs, and the style stacks the graphs leave.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "../../devices/fake_nvml.h"
#include "devices/DeviceList.h"
#include "headless_ui.h"
#include <implot_internal.h>  // after implot.h
#include "interactive/Compute.h"

namespace {

// A device with a fixed id and name; each refresh counts the call and feeds one sample, 40 and 60,
// through update_buffer.
struct FakeDevice : GenericDevice {
    FakeDevice(int index, const char* label)
    {
        id = index;
        // snprintf cuts a long label to the size of name and always ends it with a terminating
        // NUL.
        std::snprintf(name, sizeof name, "%s", label);
    }
    void refresh() override
    {
        ++refreshes;
        update_buffer(40.0f, 60.0f);
    }
    int refreshes = 0;
};

class DevicePanelsTest : public ::testing::Test {
protected:
    // The list is built from a cpuinfo path that does not exist and the fake NVML, and the body
    // then replaces whatever devices it found.
    DevicePanelsTest() : list("/nonexistent/cpuinfo", FakeNvml::api())
    {
        list.devices.clear();
        const char* names[] = {"GPU A", "GPU B", "CPU C"};
        // Ids 10, 11 and 12 differ from the indexes 0, 1 and 2, so a test can tell com.device_id
        // apart from com.selected_device.
        for (int i = 0; i < 3; ++i) list.devices.push_back(std::make_unique<FakeDevice>(10 + i, names[i]));
        list.count = 3;
        // With cuda_devices at 2, the Compute table lists only the first two entries; CPU C
        // appears only under Metrics.
        list.cuda_devices = 2;
    }
    // The downcast holds only because the constructor fills the list with FakeDevice entries
    // alone.
    FakeDevice& device(int i) { return static_cast<FakeDevice&>(*list.devices[static_cast<size_t>(i)]); }

    // Declared first, so the ImGui context exists before the panels' data and is destroyed last.
    HeadlessUi ui;
    DeviceList list;
    commands com;
};

TEST_F(DevicePanelsTest, StatsOpensAndClosesTheGraphWindow)
{
    Compute compute(&list, &com);
    const auto draw = [&] { return ui.frame([&] { compute.render(); }); };
    std::string text = draw();
    EXPECT_TRUE(compute.show);
    EXPECT_TRUE(contains(text, "GPU A")) << text;
    EXPECT_TRUE(contains(text, "GPU B"));
    EXPECT_FALSE(contains(text, "CPU C"));  // GPUs only
    // Nothing polls the device until its stats are opened.
    EXPECT_EQ(device(1).refreshes, 0);

    // The ID path runs from the window through the table to the row's button; the press takes
    // effect in the next drawn frame.
    ui.press(ui.id({"Compute settings", "Compute Devices", "Stats##1"}));
    draw();
    // The first draw handles the press; the graph window appears from the draw after it.
    EXPECT_EQ(compute.selected_stats, 1);
    text = draw();
    EXPECT_TRUE(contains(text, "HALLO")) << text;
    EXPECT_GE(device(1).refreshes, 1);
    ui.press(ui.id({"Compute settings", "Compute Devices", "Stats##1"}));
    draw();
    // Pressing the same Stats button again closes it, setting selected_stats back to -1.
    EXPECT_EQ(compute.selected_stats, -1);
    EXPECT_FALSE(contains(draw(), "HALLO"));
}

TEST_F(DevicePanelsTest, SelectChoosesAndReleasesADevice)
{
    Compute compute(&list, &com);
    const auto draw = [&] { ui.frame([&] { compute.render(); }); };
    draw();
    EXPECT_EQ(com.selected_device, 0);
    // Pressing Select on the row already selected (0) releases it to -1 and raises flow_change.
    ui.press(ui.id({"Compute settings", "Compute Devices", "Select##0"}));
    draw();
    EXPECT_EQ(com.selected_device, -1);
    EXPECT_TRUE(com.flow_change);
    ui.press(ui.id({"Compute settings", "Compute Devices", "Select##1"}));
    draw();
    EXPECT_EQ(com.selected_device, 1);
    // device_id takes the device's own id (11), not its row index (1).
    EXPECT_EQ(com.device_id, 11);
}

TEST_F(DevicePanelsTest, MetricsGraphsTheSwitchedDevicesTwoPerRow)
{
    Metrics metrics(&list);
    const auto draw = [&] { return ui.frame([&] { metrics.render(); }); };
    std::string text = draw();
    EXPECT_TRUE(contains(text, "CPU C")) << text;
    // The metrics table is not created until at least one device is switched on.
    EXPECT_EQ(ui.context()->Tables.GetByKey(ui.id({"Metrics", "MetricsTable"})), nullptr);
    for (int i = 0; i < 3; ++i) {
        // Each toggle is scoped by PushID of its index and then labelled with the device name.
        ui.press(ui.id({"Metrics", i, list.devices[static_cast<size_t>(i)]->name}));
        draw();
    }
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.devices[static_cast<size_t>(i)]->performance_metrics);
    const int before = device(2).refreshes;
    draw();
    // One frame with metrics on refreshes a switched device exactly once.
    EXPECT_EQ(device(2).refreshes, before + 1);
    ImGuiTable* table = ui.context()->Tables.GetByKey(ui.id({"Metrics", "MetricsTable"}));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ColumnsCount, 2);
    // CurrentRow counts from 0: three graphs in two columns fill rows 0 and 1.
    EXPECT_EQ(table->CurrentRow, 1);  // two rows: graphs 1 and 2, then 3

    ui.press(ui.id({"Metrics", 2, "CPU C"}));
    draw();
    EXPECT_FALSE(list.devices[2]->performance_metrics);
}

TEST_F(DevicePanelsTest, GraphsLeaveTheStyleStacksAsTheyFoundThem)
{
    Compute compute(&list, &com);
    Metrics metrics(&list);
    // The stats graph for device 0 and every metrics graph are switched on, so all graph code runs
    // in each frame.
    compute.selected_stats = 0;
    for (auto& d : list.devices) d->performance_metrics = true;
    const ImPlotContext& plot = *ui.plot_context();
    // The ImPlot modifier stack sizes are recorded beforehand; a missing pop would make them grow
    // by some amount each frame.
    const int colours = plot.ColorModifiers.Size, styles = plot.StyleModifiers.Size;
    for (int frame = 0; frame < 5; ++frame) {
        ui.frame([&] {
            compute.render();
            metrics.render();
            // Checked inside the frame after both panels have drawn: every ImGui colour and style
            // push has been popped.
            EXPECT_EQ(ui.context()->ColorStack.Size, 0);
            EXPECT_EQ(ui.context()->StyleVarStack.Size, 0);
        });
    }
    EXPECT_EQ(plot.ColorModifiers.Size, colours);
    EXPECT_EQ(plot.StyleModifiers.Size, styles);
}

TEST_F(DevicePanelsTest, WithoutGpusTheComputeTableIsEmpty)
{
    // Set before Compute is built, so it sees no GPUs at all.
    list.cuda_devices = 0;
    Compute compute(&list, &com);
    Metrics metrics(&list);
    const std::string text = ui.frame([&] {
        compute.render();
        metrics.render();
    });
    // No Stats button means no GPU rows were drawn.
    EXPECT_FALSE(contains(text, "Stats"));
    EXPECT_TRUE(contains(text, "GPU A"));  // listed by Metrics
}

}  // namespace
