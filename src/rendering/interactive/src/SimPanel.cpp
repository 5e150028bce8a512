/*
 * Draws the "Simulation" settings window with ImGui each frame, in four collapsible sections: run
 * control, field colour limits, overlay toggles and debug switches. Values shared with the solver
 * pass through the CommandBuffer's atomics and fields: the run flag, runs per frame, selected
 * field, screen limits and unit flags. Purely visual choices live in the panel's own s struct.
 * add_label_row and atomic_checkbox fill the current table, so they are only called inside a
 * render_property_table callback. physical_scale turns lattice-unit limits into physical units for
 * display only.
 */
#include "interactive/SimPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/physics_typedefs.h"
#include "interactive/run_readouts.h"

namespace {

// Gas-property index of each field's reference value; -1 where the scale is not a gas property.
constexpr int field_enums[SimPanel::field_count] = {Density, Density, Pressure, Temperature, Mach, -1, -1};

// Lightens a colour by adding the same amount to red, green and blue, leaving alpha unchanged;
// with by = 0.08 a channel of 0.10 becomes 0.18.
ImVec4 brighter(const ImVec4& c, float by) { return ImVec4(c.x + by, c.y + by, c.z + by, c.w); }

// A checkbox row bound to an atomic flag: loaded, and stored back when clicked.
void atomic_checkbox(const char* label, const char* id, std::atomic<bool>& flag)
{
    // ImGui::Checkbox needs a plain bool it can write to, so the atomic is copied out and stored
    // back only on the frame the box is clicked.
    add_label_row(label);
    bool value = flag.load();
    if (ImGui::Checkbox(id, &value)) flag.store(value);
}

}  // namespace

// Keeps the command buffer pointer without owning it; every section dereferences it unchecked, so
// it must be non-null and outlive the panel.
SimPanel::SimPanel(CommandBuffer* buffer) : Panel(" settings"), command_buffer(buffer) {}

// Returns the factor that turns a field's lattice-unit limit into physical units; a null config or
// an out-of-range field gives 1.0, leaving values unchanged.
double SimPanel::physical_scale(int field, const Config* config)
{
    if (!config || field < 0 || field >= field_count) return 1.0;
    // Fields with no gas-property entry are scaled as velocities, dx/dt, so dx = 0.01 and dt =
    // 0.002 give 5; a non-positive dt falls back to 1.0 rather than dividing by zero.
    if (field_enums[field] == -1) {
        const SolverParams& p = config->params;
        return p.dt > 0.0 ? p.dx / p.dt : 1.0;
    }
    // Mach is dimensionless, so it is shown unscaled.
    if (field_enums[field] == Mach) return 1.0;
    // Otherwise the reference value is read from the params' variables at the gas-property index
    // from field_enums.
    return config->params.variables[field_enums[field]];
}

void SimPanel::render()
{
    ImGui::SetNextWindowPos(ImVec2(20, 40), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(420, 100), ImVec2(700, 1200));
    // Opaque: the panel opens over "Main Panel", whose text must not show through.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.11f, 0.11f, 0.13f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.08f, 0.08f, 0.10f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_CheckMark, ImVec4(0.35f, 0.65f, 1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 12));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
    // End runs whether or not Begin returned true, as ImGui requires; the pops below must match
    // the three colours and three style vars pushed above.
    if (ImGui::Begin("Simulation", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (ImGui::CollapsingHeader("Simulation", ImGuiTreeNodeFlags_DefaultOpen)) render_simulation();
        if (ImGui::CollapsingHeader("Field Rendering", ImGuiTreeNodeFlags_DefaultOpen)) render_field_rendering();
        if (ImGui::CollapsingHeader("Utilities", ImGuiTreeNodeFlags_DefaultOpen)) render_utilities();
        if (ImGui::CollapsingHeader("Debug", ImGuiTreeNodeFlags_DefaultOpen)) render_debug();
    }
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(3);
}

void SimPanel::render_simulation()
{
    CommandBuffer& cb = *command_buffer;
    render_property_table("Control", [&] {
        add_label_row("State");
        const bool running = cb.execute.load();
        // The face is red while running, when the button offers Stop, and green while stopped,
        // when it offers Run; a click flips the execute flag.
        const ImVec4 face = running ? ImVec4(0.55f, 0.10f, 0.10f, 1.0f) : ImVec4(0.10f, 0.42f, 0.18f, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Button, face);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, brighter(face, 0.08f));
        if (ImGui::Button(running ? "Stop" : "Run", ImVec2(150, 0))) cb.execute.store(!running);
        ImGui::PopStyleColor(2);

        ImGui::Spacing();
        // The stored count is widened and clamped into the u32 range the input edits, so a
        // negative or oversized value cannot wrap.
        std::uint32_t runs = static_cast<std::uint32_t>(std::clamp<std::int64_t>(cb.runs_per_frame.load(), 0, UINT32_MAX));
        const std::uint32_t step = 1, fast_step = 10;
        ImGui::SetNextItemWidth(150);
        // Any entry below 1, including 0, is stored as 1, so runs per frame is never set to zero
        // from here.
        if (ImGui::InputScalar("Runs/frame", ImGuiDataType_U32, &runs, &step, &fast_step, "%u"))
            cb.runs_per_frame = std::max<std::uint32_t>(runs, 1);

        // Two-column readout of solver time, estimated time remaining and the current step id,
        // re-read from the command buffer each frame.
        if (ImGui::BeginTable("RuntimeMetrics", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerV)) {
            ImGui::TableSetupColumn("Label", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("Value");
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted("Solver");
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(solver_time_text(cb.solverTime.load()).c_str());
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted("ETA");
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(eta_text(cb).c_str());
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted("Step");
            ImGui::TableSetColumnIndex(1);
            ImGui::Text("%'lld", static_cast<long long>(cb.step_id.load()));
            ImGui::EndTable();
        }

        add_label_row("Timing");
        // The Plot button is blue while the timing plot is shown and grey otherwise; each click
        // toggles it.
        ImGui::PushStyleColor(ImGuiCol_Button, s.show_timing_plot ? ImVec4(0.15f, 0.35f, 0.70f, 1.0f)
                                                                  : ImVec4(0.18f, 0.18f, 0.20f, 1.0f));
        if (ImGui::Button("~ Plot", ImVec2(-FLT_MIN, 0))) s.show_timing_plot = !s.show_timing_plot;
        ImGui::PopStyleColor();
    });
}

void SimPanel::render_field_rendering()
{
    CommandBuffer& cb = *command_buffer;
    ImGui::Spacing();
    ImGui::TextDisabled("Field");
    ImGui::SameLine(80);
    ImGui::SetNextItemWidth(180);
    // The combo names the field the post-processor colours, whether this panel or the run chose it.
    const int shown = cb.selected_field.load();
    // The highlighted entry follows the buffer's selection, not s.active_field. Picking the field
    // that is already active sets s.active_field to -1 and hides the controls below; picking any
    // other field makes it active.
    if (ImGui::BeginCombo("##field_select", shown_field_name(shown).c_str())) {
        for (int i = 0; i < field_count; ++i) {
            const bool active = i == s.active_field;
            if (ImGui::Selectable(field_names[i], i == shown)) s.active_field = active ? -1 : i;
            if (i == shown) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    // With no active field the panel stops writing selected_field, leaving it to any other writer.
    if (s.active_field < 0) return;

    const int f = s.active_field;
    // While a field is active, its index is written to the buffer on every frame.
    cb.selected_field.store(f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.09f, 0.09f, 0.11f, 1.0f));
    if (ImGui::BeginChild("##field_ctrl", ImVec2(-FLT_MIN, 0),
                          ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_FrameStyle)) {
        render_property_table("fprops", [&] {
            add_label_row("Render");
            ImGui::Checkbox("##render_en", &s.fields[static_cast<size_t>(f)].enabled);
            atomic_checkbox("Autoset", "##autoset1", cb.autoset);
            atomic_checkbox("Physical Units", "##SI units", cb.SI_units);

            const bool physical = cb.SI_units.load();
            // With physical units off the factor is 1, so the inputs edit the stored limits
            // directly.
            const double scale = physical ? physical_scale(f, cb.config.get()) : 1.0;
            // The lattice-unit limits are saved, then each is multiplied just before its input so
            // that the input shows the physical value.
            const Vec2<double> kept = cb.screen_limits;
            cb.screen_limits.x *= scale;
            add_label_row("Field Max");
            ImGui::SetNextItemWidth(-FLT_MIN);
            ImGui::InputDouble("##fmin", &cb.screen_limits.x, 0.0, 0.0, "%.4f");
            cb.screen_limits.y *= scale;
            add_label_row("Field Min");
            ImGui::SetNextItemWidth(-FLT_MIN);
            // With physical units on, the restore after this input overwrites anything typed, so
            // the limits only change while they are shown in lattice units.
            ImGui::InputDouble("##fmax", &cb.screen_limits.y, 0.0, 0.0, "%.4f");
            // Scaled values are for reading only: the limits stay in lattice units.
            if (physical) cb.screen_limits = kept;
        });
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void SimPanel::render_utilities()
{
    render_property_table("Overlays", [&] {
        const struct {
            const char* label;
            bool* value;
        } rows[] = {{"Grid", &s.show_grid},
                    {"Borders", &s.show_borders},
                    {"Probes", &s.show_probes},
                    {"Streamlines", &s.show_streamlines}};
        for (const auto& row : rows) {
            // Pushing each label as an ID lets the four checkboxes share the "##v" identifier
            // without clashing.
            ImGui::PushID(row.label);
            add_label_row(row.label);
            ImGui::Checkbox("##v", row.value);
            ImGui::PopID();
        }
    });
}

void SimPanel::render_debug()
{
    render_property_table("Options", [&] {
        // Each "##v" checkbox sits under its own pushed ID, so the identical widget ids stay
        // distinct.
        ImGui::PushID("Debug mode");
        add_label_row("Debug mode", "Enables debug code paths and extra validation");
        ImGui::Checkbox("##v", &s.debug_mode);
        ImGui::PopID();
        ImGui::PushID("Logging");
        add_label_row("Logging", "Write sim events to log output");
        ImGui::Checkbox("##v", &s.debug_logging);
        ImGui::PopID();

        add_label_row("Assert checks", "May significantly impact performance");
        const ImVec4 warn(0.95f, 0.60f, 0.10f, 1.0f);
        // While assert checks are on, the checkmark turns orange and a warning appears beside the
        // box.
        ImGui::PushStyleColor(ImGuiCol_CheckMark, s.assert_checks ? warn : ImVec4(0.35f, 0.65f, 1.0f, 1.0f));
        ImGui::Checkbox("##assert", &s.assert_checks);
        ImGui::PopStyleColor();
        if (s.assert_checks) {
            ImGui::SameLine();
            ImGui::TextColored(warn, "! perf cost");
        }

        // A row of separators, one per column, divides the switches above from the stepping
        // controls.
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::Separator();
        ImGui::TableSetColumnIndex(1);
        ImGui::Separator();

        ImGui::PushID("Step mode");
        add_label_row("Step mode", "Sim only advances when Step is pressed");
        ImGui::Checkbox("##v", &s.step_mode);
        ImGui::PopID();

        add_label_row("Advance", nullptr);
        // Step is disabled unless step mode is on; pressing it only sets s.step_once, which
        // nothing in this panel clears.
        ImGui::BeginDisabled(!s.step_mode);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.18f, 0.18f, 0.20f, 1.0f));
        if (ImGui::Button("Step", ImVec2(-FLT_MIN, 0))) s.step_once = true;
        ImGui::PopStyleColor();
        ImGui::EndDisabled();
    });
}
