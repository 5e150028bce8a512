/*
 * Draws the device panels and two simpler views of the shared `commands` record. The Compute panel
 * lists CUDA devices, each with a Stats button that opens that device's utilisation graph in a
 * window and a Select button that writes the chosen device into `commands`. The Metrics panel
 * toggles per-device graphs into a two-column table. Control edits the colormap, field and
 * simulate flag of the same record. Every graph calls its device's refresh right before plotting.
 * GUI_Simulation keeps an ImGui context of its own but draws into whichever context is current.
 */
#include "interactive/Compute.h"

#include <imgui.h>
#include <implot.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "devices/CUDADevice.h"
#include "devices/DeviceList.h"
#include "interactive/knob.h"

namespace {

// The face of an unselected button, shared by face_button and the Metrics toggles.
constexpr ImVec4 idle_face(0.22f, 0.22f, 0.28f, 1.0f);

// One device's utilisation and memory graph, sampled as it is drawn. The line
// styles travel with the plotted items, so no style stack is touched.
void device_graph(GenericDevice& d)
{
    // The device is sampled each time it is drawn, so a device graphed in both Compute and Metrics
    // is refreshed twice in one frame.
    d.refresh();
    char title[300];
    std::snprintf(title, sizeof title, "%s %d", d.name, d.id);
    // EndPlot may only follow a BeginPlot that returned true, hence the early return.
    if (!ImPlot::BeginPlot(title, ImVec2(-1, 0))) return;
    ImPlot::SetupAxes("Sample", "% Util", ImPlotAxisFlags_AutoFit, ImPlotAxisFlags_AutoFit);
    // ImPlotCond_Always pins the Y axis to 0..100 on every frame, overriding the auto-fit asked
    // for on that axis just above; X still fits to the samples.
    ImPlot::SetupAxisLimits(ImAxis_Y1, 0, 100, ImPlotCond_Always);
    // Never reads past the sample capacity, even if the device reports more samples. With x scale
    // 1 and start 0, each point's abscissa is its sample index, so 60 samples span 0..59.
    const int count = std::min(d.data.size, GenericDevice::sample_count);
    if (d.data.util && count > 0) {
        ImPlot::PlotLine("GPU %", d.data.util, count, 1.0, 0.0,
                         ImPlotSpec(ImPlotProp_LineColor, ImVec4(1, 0, 0, 1), ImPlotProp_LineWeight, 2.5f));
    }
    if (d.data.memory && count > 0) {
        ImPlot::PlotLine("Memory %", d.data.memory, count, 1.0, 0.0,
                         ImPlotSpec(ImPlotProp_LineColor, ImVec4(0, 0, 1, 1), ImPlotProp_LineWeight, 2.5f));
    }
    ImPlot::EndPlot();
}

// The clock rates are device attributes (kHz); 0 when the runtime does not report them.
constexpr auto clock_rate_attribute = static_cast<cudaDeviceAttr>(13);
constexpr auto memory_clock_rate_attribute = static_cast<cudaDeviceAttr>(36);

double clock_khz(int device, cudaDeviceAttr attribute)
{
    int value = 0;
    if (cudaDeviceGetAttribute(&value, attribute, device) != cudaSuccess) value = 0;
    return value;
}

// Only the idle face changes with `on`; the hovered and pressed faces come from the style. The
// single push is popped before returning, so the style stack stays balanced.
bool face_button(const char* label, bool on, const ImVec4& on_face, const ImVec2& size)
{
    ImGui::PushStyleColor(ImGuiCol_Button, on ? on_face : idle_face);
    const bool pressed = ImGui::Button(label, size);
    ImGui::PopStyleColor();
    return pressed;
}

}  // namespace

// The panel's name is also its ImGui window title in render.
Compute::Compute(DeviceList* devices_, commands* com_) : Panel("Compute settings"), devices(devices_), com(com_) {}

void Compute::render_graph(int id, ImVec2) const
{
    // Out-of-range ids, including the -1 of no selection, draw nothing.
    if (id < 0 || id >= static_cast<int>(devices->devices.size())) return;
    device_graph(*devices->devices[static_cast<size_t>(id)]);
}

void Compute::render()
{
    show = true;
    if (ImGui::Begin(name.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Size constraints apply to the next Begin, so they take effect on the stats window when a
        // device is selected.
        ImGui::SetNextWindowSizeConstraints(ImVec2(450, 100), ImVec2(850, 1200));
        render_compute_table();
        // Only one device's stats are shown at a time; selected_stats is -1 when none is selected.
        if (selected_stats != -1) {
            if (ImGui::Begin("HALLO", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
                ImGui::Spacing();
                ImGui::Separator();
                render_graph(selected_stats, ImVec2(0, 0));
            }
            // End pairs with every Begin whether or not Begin returned true, as ImGui requires;
            // the outer End below follows the same rule.
            ImGui::End();
        }
    }
    ImGui::End();
}

void Compute::render_compute_table()
{
    // Only the first cuda_devices entries of the list are shown here; the entries after them are
    // the ones render_cpu_table lists.
    render_property_table("Compute Devices", [&] {
        for (int i = 0; i < devices->cuda_devices; ++i) {
            GenericDevice& d = *devices->devices[static_cast<size_t>(i)];
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextDisabled("%s", d.name);
            // The tooltip shows VRAM only for entries that are CUDADevice. Bytes over 1048576
            // print as MB, so 8589934592 bytes reads 8192.0 MB.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) {
                ImGui::BeginTooltip();
                ImGui::TextColored(ImVec4(0.35f, 0.65f, 1.0f, 1.0f), "Device Info");
                ImGui::Separator();
                ImGui::Text("ID:        %d", d.id);
                if (const auto* gpu = dynamic_cast<const CUDADevice*>(&d))
                    ImGui::Text("VRAM:      %.1f MB", static_cast<double>(gpu->prop.totalGlobalMem) / 1048576.0);
                ImGui::EndTooltip();
            }
            ImGui::TableSetColumnIndex(1);
            // Each of the two buttons takes half the cell less half the gap between them, so the
            // pair fills column 1 exactly.
            const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
            // The ##index suffix keeps each row's button IDs distinct while every label reads the
            // same.
            const std::string stats = "Stats##" + std::to_string(i);
            // A second click on the selected Stats button clears the selection back to -1.
            if (face_button(stats.c_str(), selected_stats == i, ImVec4(0.35f, 0.65f, 1.0f, 1.0f), ImVec2(w, 0)))
                selected_stats = selected_stats == i ? -1 : i;
            ImGui::SameLine();
            const std::string select = "Select##" + std::to_string(i);
            // Select toggles too: clicking the selected device sets selected_device to -1.
            // device_id still takes this device's id, and flow_change is raised in both cases.
            if (face_button(select.c_str(), com->selected_device == i, ImVec4(0.2f, 0.4f, 0.8f, 1.0f), ImVec2(w, 0))) {
                com->selected_device = com->selected_device == i ? -1 : i;
                com->flow_change = true;
                com->device_id = d.id;
            }
        }
    });
}

// Opens a window of its own. The row lambda passes each value to printf-style formatting, so each
// format has to match its argument's type, such as %d for the int fields.
void Compute::parameter_table_all_devices(CUDADevice* device)
{
    const cudaDeviceProp& p = device->prop;
    if (ImGui::Begin("CUDA Device Info")) {
        if (ImGui::BeginTable("cuda_single_device", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
            const auto row = [](const char* label, const char* fmt, auto... values) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::TextUnformatted(label);
                ImGui::TableSetColumnIndex(1);
                ImGui::Text(fmt, values...);
            };
            row("Device ID", "%d", device->id);
            row("Name", "%s", p.name);
            row("Total Memory", "%.0f MB", static_cast<double>(p.totalGlobalMem) / 1048576.0);
            row("Compute Capability", "%d.%d", p.major, p.minor);
            row("Multiprocessors", "%d", p.multiProcessorCount);
            row("Clock Rate", "%.0f MHz", clock_khz(device->id, clock_rate_attribute) / 1000.0);
            row("Memory Clock Rate", "%.0f MHz", clock_khz(device->id, memory_clock_rate_attribute) / 1000.0);
            row("Max Threads/Block", "%d", p.maxThreadsPerBlock);
            row("Shared Memory/Block", "%.0f KB", static_cast<double>(p.sharedMemPerBlock) / 1024.0);
            row("Registers/Block", "%d", p.regsPerBlock);
            row("Warp Size", "%d", p.warpSize);
            // Integer division: an L2 of 6291456 bytes prints 6144 KB.
            row("L2 Cache Size", "%d KB", p.l2CacheSize / 1024);
            row("Memory Bus Width", "%d-bit", p.memoryBusWidth);
            row("Total Constant Memory", "%.0f KB", static_cast<double>(p.totalConstMem) / 1024.0);
            ImGui::EndTable();
        }
    }
    ImGui::End();
}

void Compute::render_cpu_table()
{
    // When the table is not drawn, EndTable must not be called, hence the early return with
    // nothing listed.
    if (!ImGui::BeginTable("cpu_table", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) return;
    for (const char* column : {"Name", "Cores", "Threads", "Memory (GB)", "Clock (MHz)"}) ImGui::TableSetupColumn(column);
    ImGui::TableHeadersRow();
    // CPU entries follow the CUDA ones, from index cuda_devices up to count. Selecting one here
    // does not toggle, and it sets device_type to 1, which the Select buttons of
    // render_compute_table do not write.
    for (int i = devices->cuda_devices; i < devices->count; ++i) {
        GenericDevice& d = *devices->devices[static_cast<size_t>(i)];
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        // PushID scopes each button by its index, so two devices with the same name stay distinct.
        ImGui::PushID(i);
        if (ImGui::Button(d.name)) {
            com->selected_device = i;
            com->device_id = d.id;
            com->device_type = 1;
            com->flow_change = true;
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

Metrics::Metrics(DeviceList* devices_) : Panel("Metrics"), devices(devices_) {}

// Same bounds check as Compute::render_graph; the size argument is ignored.
void Metrics::render_graph(int id, ImVec2)
{
    if (id < 0 || id >= static_cast<int>(devices->devices.size())) return;
    device_graph(*devices->devices[static_cast<size_t>(id)]);
}

void Metrics::render()
{
    ImGui::Begin("Metrics");
    // The window is pinned to the top-left corner on every frame, so it cannot be moved.
    ImGui::SetWindowPos(ImVec2(0, 0));
    const int n = static_cast<int>(devices->devices.size());
    int active = 0;
    for (int i = 0; i < n; ++i) {
        GenericDevice& d = *devices->devices[static_cast<size_t>(i)];
        ImGui::PushID(i);
        // The face is blue while the device's graph is on.
        ImGui::PushStyleColor(ImGuiCol_Button, d.performance_metrics ? ImVec4(0.2f, 0.4f, 0.8f, 1.0f) : idle_face);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.35f, 0.35f, 0.45f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.45f, 0.45f, 0.55f, 1.0f));
        // The toggle takes effect in this frame, because the count below reads the flag after the
        // click.
        if (ImGui::Button(d.name)) d.performance_metrics = !d.performance_metrics;
        ImGui::PopStyleColor(3);
        ImGui::PopID();
        if (d.performance_metrics) ++active;
    }
    // The table is only built when at least one graph is on, so no empty table is drawn.
    if (active >= 1 &&
        ImGui::BeginTable("MetricsTable", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        int drawn = 0;
        for (int i = 0; i < n; ++i) {
            if (!devices->devices[static_cast<size_t>(i)]->performance_metrics) continue;
            // Graphs fill the two columns row by row: the 1st, 3rd and 5th start new rows in
            // column 0, and the 2nd and 4th go to column 1.
            if (drawn % 2 == 0) ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(drawn % 2);
            ImGui::PushID(i);
            render_graph(i, ImVec2(0, 0));
            ImGui::PopID();
            ++drawn;
        }
        ImGui::EndTable();
    }
    ImGui::End();
}

// The draw list does not move the layout cursor, so the Dummy at the end reserves the box's size.
// A 100 x 13 text gives a 120 x 25 box with corners of radius 10.
void DrawStatBox(const char* label, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s: %e", label, value);
    const ImVec2 padding(10, 6);
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x + 2 * padding.x, min.y + size.y + 2 * padding.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), 10.0f);
    draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), 10.0f);
    draw->AddText(ImVec2(min.x + padding.x, min.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text), text);
    ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
}

Control::Control(commands* com_, GLFWwindow* window) : Panel("Control"), com(com_), simulation_window(window) {}

void Control::render()
{
    ImGui::Begin("Simulation Panel");
    ImGui::SetWindowPos(ImVec2(0, 0));
    // Edits the shared record directly, so the flag changes in the frame it is clicked.
    ImGui::Checkbox("Simulation", &com->simulate);
    int colormap = com->selected_colormap;
    // colormap_change is raised only when the pick differs from the current colormap, not when the
    // same one is picked again.
    if (ImGui::Combo("Colormaps", &colormap, cmaps, 3) && colormap != com->selected_colormap) {
        com->selected_colormap = colormap;
        com->colormap_change = true;
    }
    if (ImGui::BeginTable("System Properties", 2, ImGuiTableFlags_Borders)) {
        for (const char* label : {"Temperature", "Density", "Voltage"}) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(label);
        }
        ImGui::EndTable();
    }
    // These are static locals: they persist across frames, every Control instance shares them, and
    // none of them is written to `commands`.
    static float intensity = 0.5f, sim_speed = 1.0f;
    static int iterations = 1;
    ImGui::SeparatorText("Parameters");
    ImGui::SliderFloat("Speed", &sim_speed, 0.0f, 10.0f);
    ImGui::SliderFloat("Intensity", &intensity, 0.0f, 1.0f);
    ImGui::InputInt("Iterations", &iterations);
    // The knob writes the member `speed`, not the static sim_speed slider above. A speed of 0
    // makes the 0..100 range span 200 pixels of drag.
    ImGuiKnobs::Knob("Speed##knob", &speed, 0.0f, 100.0f, 0.0f, "%.2f");
    int field = com->selected_field;
    if (ImGui::Combo("Fields", &field, items, 5)) com->selected_field = field;
    // An out-of-range field id shows the first item's name, with the raw id printed beside it.
    ImGui::Text("Current: %s", items[com->selected_field >= 0 && com->selected_field < 5 ? com->selected_field : 0]);
    ImGui::SameLine();
    ImGui::Text("(ID %d", com->selected_field);
    ImGui::End();
}

GUI_Simulation::GUI_Simulation(GLFWwindow* window_, DeviceList* devices_, commands* com_)
    : window(window_), devices(devices_), com(com_)
{
    // The constructor creates and styles its own context, then restores the one that was current,
    // so building it does not switch the context its caller is drawing in.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 8.0f;
    ImGui::SetCurrentContext(previous);
}

GUI_Simulation::~GUI_Simulation() { ImGui::DestroyContext(ctx); }

// Draws into the current context, not ctx. Only panels[0] is rendered, and only when it is set.
void GUI_Simulation::render()
{
    ImGui::Begin("Main Pane1l");
    if (panels[0]) panels[0]->render();
    ImGui::End();
}
