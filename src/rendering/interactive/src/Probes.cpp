/*
 * Draws the "Probes" window: a small domain plot where probes are placed by right-click menu,
 * typed coordinates or dragging; a list of the active probes; a selection table that bounds a
 * requested element range; and a line plot of the samples in the command buffer's request buffer.
 * Deleting a probe only marks its slot inactive, and add_probe refills the first inactive slot.
 * render writes the selection length into request.size under control_mutex and reads the buffer
 * under the same lock, with plot_count bounding how many points are drawn. offset_data holds the x
 * values 0..nx-1, built once by the constructor.
 */
#include "interactive/Probes.h"

#include <imgui.h>
#include <implot.h>

#include <algorithm>
#include <cstdio>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "platform/device.h"

namespace {

constexpr std::int64_t byte_cap = 1073741824;     // 1 GiB
constexpr std::int64_t warning_bytes = 10485760;  // 10 MiB
constexpr ImVec4 good_colour(0.45f, 0.85f, 0.45f, 1.0f);
constexpr ImVec4 bad_colour(1.0f, 0.35f, 0.35f, 1.0f);
constexpr ImVec4 warning_colour(1.0f, 0.75f, 0.2f, 1.0f);

// Starts a row, writes the label in column 0 and leaves column 1 current for the caller's widget.
void label_cell(const char* label)
{
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(label);
    ImGui::TableSetColumnIndex(1);
}

}  // namespace

template <typename T, typename T4>
Probes<T, T4>::Probes(dim3 dims, CommandBuffer* cb)
    : Panel("Simulation Probes"), command_buffer(cb), stride(static_cast<int>(dims.x))
{
    // With no command buffer or config, nx is 0 and offset_data stays empty, which makes
    // plot_count return 0.
    const std::size_t nx = cb && cb->config ? cb->config->dims.sim.x : 0;
    offset_data.resize(nx);
    for (std::size_t i = 0; i < nx; ++i) offset_data[i] = static_cast<T>(i);
}

template <typename T, typename T4>
void Probes<T, T4>::add_probe(double px, double py)
{
    // Only x is clamped to the domain width; y is stored as given.
    px = std::clamp(px, 0.0, static_cast<double>(domain_w - 1));
    // The first inactive slot is reused, so other probes keep their indices: with probes 0, 1 and
    // 2 where 1 was deleted, the next add takes index 1 and is named "Probe 1".
    auto reused = std::find_if(probes.begin(), probes.end(), [](const Probe& p) { return !p.active; });
    if (reused == probes.end()) {
        probes.emplace_back();
        reused = probes.end() - 1;
    }
    const int index = static_cast<int>(reused - probes.begin());
    *reused = Probe{};
    std::snprintf(reused->name, sizeof reused->name, "Probe %d", index);
    reused->x = px;
    reused->y = py;
    reused->active = true;
    selected_probe = index;
}

template <typename T, typename T4>
std::size_t Probes<T, T4>::plot_count() const
{
    if (!command_buffer) return 0;
    const Request& request = command_buffer->request;
    if (!request.buffer.data) return 0;
    // Capacity is counted in elements of T: a 4096-byte buffer holds 512 doubles.
    const std::uint64_t capacity = request.buffer.size / sizeof(T);
    // The smallest of the requested size, the buffer capacity and the x array, so PlotLine never
    // reads past either array.
    return static_cast<std::size_t>(std::min<std::uint64_t>({request.size, capacity, offset_data.size()}));
}

template <typename T, typename T4>
std::size_t Probes<T, T4>::DrawSelectionTable(SelectionState& sel, int w, int h)
{
    // 64-bit products keep large w * h from overflowing int.
    const std::int64_t total = static_cast<std::int64_t>(w) * h;
    const std::int64_t e = static_cast<std::int64_t>(ElementSize(sel.type));
    // The number of elements that fit in 1 GiB, bounded by the buffer: for 1000 x 1000 doubles,
    // 1073741824 / 8 = 134217728, so the result is 1000000.
    const std::int64_t max_length = std::min(byte_cap / e, total);
    const int max_x = std::max(0, w - 1);
    const int max_y = std::max(0, h - 1);

    ImGui::SeparatorText("Signal Selection");
    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("SelectionTable", 2, flags)) {
        ImGui::TableSetupColumn("Parameter", ImGuiTableColumnFlags_WidthFixed, 160.0f);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();

        label_cell("Buffer type");
        const char* types[] = {"float  (4 bytes)", "double (8 bytes)"};
        // The combo edits a plain int copy; index 0 maps to Float and any other index maps to
        // Double.
        int type = sel.type;
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::Combo("##BufferType", &type, types, 2)) sel.type = type == 0 ? Float : Double;

        label_cell("Buffer length");
        ImGui::TextDisabled("%lld elements  (%.2f MB total)", static_cast<long long>(total),
                            static_cast<double>(total) * static_cast<double>(e) / 1048576.0);

        label_cell("Max selection");
        ImGui::TextColored(good_colour, "%lld elements", static_cast<long long>(max_length));
        ImGui::SameLine();
        ImGui::TextDisabled("(1 GB cap)");
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Selections are hard-capped at 1 GB.\nSwitching to double halves the max element count.");

        // The tooltip is used as a format string, with limit filling its %d.
        const auto int_row = [](const char* label, const char* id, int* value, const char* tooltip, int limit) {
            label_cell(label);
            ImGui::SetNextItemWidth(120);
            ImGui::InputInt(id, value, 1, 100);
            if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip(tooltip, limit);
        };
        int_row("Position X", "##PosX", &sel.pos_x, "Column start, clamped to [0, %d]", max_x);
        int_row("Position Y", "##PosY", &sel.pos_y, "Row start, clamped to [0, %d]", max_y);
        int_row("Length", "##Length", &sel.length, nullptr, 0);
        ImGui::EndTable();
    }

    // A snapshot taken before clamping, so the warning below appears only when a value actually
    // changed.
    const SelectionState before = sel;
    sel.pos_x = std::clamp(sel.pos_x, 0, max_x);
    sel.pos_y = std::clamp(sel.pos_y, 0, max_y);
    // The cap is never below 100, so for a tiny buffer (5 x 5 = 25 elements) a length up to 100 is
    // still accepted; INT32_MAX keeps the result within int.
    const std::int64_t length_cap = std::max<std::int64_t>(100, max_length);
    sel.length = static_cast<int>(std::clamp<std::int64_t>(sel.length, 1, std::min<std::int64_t>(length_cap, INT32_MAX)));
    const bool clamped = before.pos_x != sel.pos_x || before.pos_y != sel.pos_y || before.length != sel.length;

    const double bytes = static_cast<double>(sel.length) * static_cast<double>(e);
    ImGui::Text("Selection size: %.2f MB", bytes / 1048576.0);
    // The bar shows the selection as a fraction of 1 GiB, clamped to [0, 1].
    ImGui::ProgressBar(static_cast<float>(std::clamp(bytes / static_cast<double>(byte_cap), 0.0, 1.0)),
                       ImVec2(-FLT_MIN, 0), "");
    if (clamped) ImGui::TextColored(bad_colour, "\u26a0 Input was out of range and has been clamped.");
    if (bytes > static_cast<double>(warning_bytes)) {
        ImGui::TextColored(warning_colour,
                           "\u26a0 Selection is %.1f MB - selections above ~10 MB may impact plotting performance "
                           "(frame time) since the full range is re-plotted each frame.",
                           bytes / 1048576.0);
    }
    // Always returns 0; the results reach the caller through sel.
    return 0;
}

template <typename T, typename T4>
void Probes<T, T4>::render()
{
    // FirstUseEver applies these only once, so the user's later moves and resizes stay.
    ImGui::SetNextWindowPos(ImVec2(630, 40), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(560, 820), ImGuiCond_FirstUseEver);
    ImGui::Begin("Probes");

    constexpr ImPlotFlags domain_flags = ImPlotFlags_NoLegend | ImPlotFlags_NoMouseText;
    if (ImPlot::BeginPlot("Domain", ImVec2(220, 220), domain_flags)) {
        ImPlot::SetupAxes(nullptr, nullptr, ImPlotAxisFlags_NoTickLabels, ImPlotAxisFlags_NoTickLabels);
        // ImPlotCond_Always pins the axes to the domain every frame, which undoes any pan or zoom.
        ImPlot::SetupAxesLimits(0, domain_w, 0, domain_h, ImPlotCond_Always);
        // The click position is stored because the popup is drawn in later frames, after the mouse
        // has moved.
        if (ImPlot::IsPlotHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            const ImPlotPoint p = ImPlot::GetPlotMousePos();
            context_menu_pos = {p.x, p.y};
            ImGui::OpenPopup("probe_context");
        }
        if (ImGui::BeginPopup("probe_context")) {
            ImGui::TextDisabled("(%.0f, %.0f)", context_menu_pos.x, context_menu_pos.y);
            ImGui::Separator();
            if (ImGui::MenuItem("Add probe here")) add_probe(context_menu_pos.x, context_menu_pos.y);
            ImGui::EndPopup();
        }
        // The slot index doubles as the DragPoint id, so each probe keeps the same id from frame
        // to frame.
        for (int i = 0; i < static_cast<int>(probes.size()); ++i) {
            Probe& probe = probes[static_cast<std::size_t>(i)];
            if (!probe.active) continue;
            const ImVec4 colour = i == selected_probe ? ImVec4(1.0f, 0.8f, 0.0f, 1.0f) : ImVec4(1.0f, 0.35f, 0.35f, 1.0f);
            // Dragging writes probe.x and probe.y directly, without the clamp that add_probe
            // applies.
            if (ImPlot::DragPoint(i, &probe.x, &probe.y, colour, 6)) selected_probe = i;
            ImPlot::Annotation(probe.x, probe.y, colour, ImVec2(8, -8), false, "%s", probe.name);
        }
        ImPlot::EndPlot();
    }

    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::TextDisabled("Add probe");
    ImGui::SetNextItemWidth(80);
    ImGui::InputDouble("X##manual", &manual_x, 0.0, 0.0, "%.1f");
    ImGui::SetNextItemWidth(80);
    ImGui::InputDouble("Y##manual", &manual_y, 0.0, 0.0, "%.1f");
    if (ImGui::Button("Add")) add_probe(manual_x, manual_y);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextDisabled("Active probes");
    ImGui::Spacing();
    for (int i = 0; i < static_cast<int>(probes.size()); ++i) {
        Probe& probe = probes[static_cast<std::size_t>(i)];
        if (!probe.active) continue;
        // Names and "x" buttons repeat across rows, so the index scopes their ImGui ids.
        ImGui::PushID(i);
        const bool selected = i == selected_probe;
        // The header colour is pushed only for the selected row and popped under the same test.
        if (selected) ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(0.25f, 0.45f, 0.9f, 0.5f));
        if (ImGui::Selectable(probe.name, selected, 0, ImVec2(120, 0))) selected_probe = i;
        if (selected) ImGui::PopStyleColor();
        ImGui::SameLine();
        ImGui::TextDisabled("(%.0f, %.0f)", probe.x, probe.y);
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) {
            // The slot stays in the vector and is refilled by the next add_probe.
            probe.active = false;
            if (selected_probe == i) selected_probe = -1;
        }
        ImGui::PopID();
    }
    ImGui::EndGroup();

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();

    {
        // The simulation thread fills the buffer of the request under the same lock.
        const std::lock_guard<std::mutex> lock(command_buffer->control_mutex);
        // sel was last clamped during the previous frame's table, so an edit made in this frame
        // reaches the request one frame later.
        command_buffer->request.size = static_cast<std::uint64_t>(sel.length);
    }
    DrawSelectionTable(sel, 1000, 1000);

    if (ImPlot::BeginPlot("Signal", ImVec2(-1, 0))) {
        // The lock is held across both plot_count and PlotLine, so the buffer cannot change
        // between being measured and being read.
        const std::lock_guard<std::mutex> lock(command_buffer->control_mutex);
        const std::size_t n = plot_count();
        if (n > 0) {
            // x values come from offset_data and y values from the request buffer, read as T.
            ImPlot::PlotLine("x", offset_data.data(), static_cast<const T*>(command_buffer->request.buffer.data),
                             static_cast<int>(n));
        }
        ImPlot::EndPlot();
    }
    ImGui::End();
}

template class Probes<float, float4>;
template class Probes<double, double4>;
