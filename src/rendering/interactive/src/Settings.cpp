/*
 * Builds the "Settings" window and the windows opened from it: an editor for the SettingsConfig, a
 * system inspector for the physics Config, and a probe inspector. render lets the user pick a
 * physics file, reloads simconfig from it and keeps any failure text in update_error. It then
 * opens the editor only while selected_idx is not -1 and the inspector only while a physics file
 * is selected; the probe inspector always shows, using an empty ProbeConfig when the command
 * buffer has none. Widgets write straight into the shared configs; in the editor each change
 * clears s.applied, and the apply button saves the settings and sets it again.
 */
#include "interactive/Settings.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <exception>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/LaunchConfig.h"
#include "config/SettingsConfig.h"
#include "config/physics_typedefs.h"
#include "driver/ProbeList.h"

namespace {

// Opaque: the windows open over "Main Panel" and over each other, whose text must not show through.
constexpr ImVec4 inspector_bg(0.10f, 0.10f, 0.12f, 1.0f);
constexpr ImVec4 panel_bg(0.12f, 0.12f, 0.14f, 1.0f);
constexpr ImVec4 child_bg(0.09f, 0.09f, 0.11f, 1.0f);
constexpr ImVec4 title_colour(0.6f, 0.4f, 1.0f, 1.0f);
constexpr ImVec4 error_colour(0.9f, 0.3f, 0.3f, 1.0f);

// Pushes exactly two colours, so every call must be matched by transparent_frame_end, which pops
// two.
void transparent_frame_begin()
{
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.2f, 0.2f, 0.25f, 0.5f));
}

void transparent_frame_end() { ImGui::PopStyleColor(2); }

// A property table whose title has its own colour and whose rows keep the normal text colour.
void coloured_table(const char* label, const ImVec4& colour, const std::function<void()>& content)
{
    ImGui::Spacing();
    ImGui::TextColored(colour, "%s", label);
    // Three fixed-width columns for the name, value and unit cells that the row helpers fill;
    // content runs only when the table is visible.
    if (ImGui::BeginTable(label, 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthFixed, 420.0f);
        ImGui::TableSetupColumn("Unit", ImGuiTableColumnFlags_WidthFixed, 10.0f);
        content();
        ImGui::EndTable();
    }
}

bool begin_framed_child(const char* id)
{
    // The colour is pushed before BeginChild, so end_framed_child must be called even when this
    // returns false; the callers call it outside their if.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, child_bg);
    // The child fills the available width, and its height follows its content.
    return ImGui::BeginChild(id, ImVec2(-FLT_MIN, 0), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_FrameStyle);
}

void end_framed_child()
{
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// A row whose selectable spans all columns, in `selected_colour` while
// selected; the value column is current afterwards. Returns whether it was clicked.
bool selectable_row(const char* label, bool selected, const ImVec4& selected_colour)
{
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // Unselected rows are drawn in grey.
    ImGui::PushStyleColor(ImGuiCol_Text, selected ? selected_colour : ImVec4(0.65f, 0.65f, 0.65f, 1.0f));
    const bool clicked = ImGui::Selectable(label, selected, ImGuiSelectableFlags_SpanAllColumns);
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
    return clicked;
}

// The inspector shown while the run has no probe configuration.
ProbeConfig& no_probes()
{
    // A single static object, cleared on every call so the inspector shows no lists; the reference
    // stays valid because the object is static.
    static ProbeConfig empty;
    empty.lists.clear();
    return empty;
}

}  // namespace

// buffer must not be null: its settings and config are read here, and render later reads its
// probes through command_buffer.
Settings::Settings(CommandBuffer* buffer)
    : Panel(" settings"), config(buffer->settings), simconfig(buffer->config), command_buffer(buffer)
{
}

void Settings::render()
{
    ImGui::PushStyleColor(ImGuiCol_WindowBg, panel_bg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 12));
    ImGui::Begin("Settings");

    // picked is true only in the frame a file is chosen, so the reload runs once per pick.
    bool picked = false;
    render_property_table("Configuration Files", [&] {
        add_label_row("Settings");
        add_label_row("Physics");
        picked = render_file_selector_row("Physics", physics_available_configs, physics_dir, physics_list_initialized,
                                          selected_physics_idx, config_path);
    });
    if (picked && simconfig) {
        // Catching keeps a bad file from leaving this frame with Begin and the style pushes
        // unmatched, and the message is shown instead.
        try {
            simconfig->update(std::string(config_path));
            update_error.clear();
        } catch (const std::exception& e) {
            update_error = e.what();
        }
    }
    // update_error is shared by the reload and the editor's save, and stays shown until one of
    // them succeeds.
    if (!update_error.empty()) ImGui::TextColored(error_colour, "Error: %s", update_error.c_str());

    if (selected_idx != -1 && config) render_config_editor(*config);
    if (selected_physics_idx != -1 && simconfig) render_config_inspector(*simconfig);
    render_probe_inspector(command_buffer->probes ? *command_buffer->probes : no_probes());

    ImGui::End();
    // Pops the two style vars and the one colour pushed at the top, after End.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

void Settings::render_config_inspector(Config& c)
{
    ImGui::PushStyleColor(ImGuiCol_WindowBg, inspector_bg);
    ImGui::SetNextWindowSize(ImVec2(400, 600), ImGuiCond_FirstUseEver);
    // The width is fixed at 400, and the height may range from 100 to 1000.
    ImGui::SetNextWindowSizeConstraints(ImVec2(400, 100), ImVec2(400, 1000));
    ImGui::Begin("System Inspector", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    if (ImGui::CollapsingHeader("Hardware & Rendering", ImGuiTreeNodeFlags_DefaultOpen)) {
        render_property_table("Render Window", [&] {
            add_row_double("Width", c.dims.screen.x, "px");
            add_row_double("Height", c.dims.screen.y, "px");
        });
        render_property_table("Solver ", [&] { add_row_int_editable("Type", &c.solver_type, "px"); });
        render_property_table("Device Execution", [&] {
            // The settings may be absent, in which case the block is shown as 0 x 0 x 0.
            const SettingsConfig* s = command_buffer->settings.get();
            const dim3 block = s ? s->sim.block : dim3{0, 0, 0};
            add_row_double("Block Dim X", block.x, "thr");
            add_row_double("Block Dim Y", block.y, "thr");
            add_row_double("Block Dim Z", block.z, "thr");
        });
    }
    if (ImGui::CollapsingHeader("Simulation & Physics", ImGuiTreeNodeFlags_DefaultOpen)) {
        render_property_table("Domain (Lattice)", [&] {
            add_row_double_editable("dx", &c.params.dx, "m");
            add_row_double("Nx (Points)", c.dims.sim.x, nullptr);
            add_row_double_editable("dt (ref)", &c.dt_ref, "s");
        });
        ImGui::Spacing();
        coloured_table("Gas Properties", title_colour, [&] {
            // Gas properties are indexed into params.variables by named entries, and edits go
            // straight into the Config.
            add_row_double_editable("Temperature", &c.params.variables[Temperature], "K");
            add_row_double_editable("Density", &c.params.variables[Density], "kg/m\u00b3");
            add_row_double_editable("Viscosity", &c.params.variables[Viscosity], "Pa\u00b7s");
            add_row_double_editable("Pressure", &c.params.variables[Pressure], "Pa");
            add_row_double_editable("Gamma (cp/cv)", &c.params.variables[Gamma], nullptr);
        });
    }
    if (ImGui::CollapsingHeader("Instrumentation", ImGuiTreeNodeFlags_DefaultOpen)) {
        render_property_table("Probes & Pulse", [&] {
            // Integer indices are cast so they can be shown through the double row helper.
            add_row_double("Probe Index", static_cast<double>(c.params.N_PROBE), "idx");
            add_row_double("Static Probe Index", static_cast<double>(c.params.N_PROBE_STATIC), "idx");
            add_row_double("Pulse Index", static_cast<double>(c.params.N_PULSE), "idx");
            add_row_double("Center Node", static_cast<double>(c.params.CENTER), "idx");
        });
        render_property_table("Computed Constants", [&] {
            add_row_double("Speed of Sound", c.params.variables[Csound], "m/s");
            add_row_double("Beta (Visc)", c.params.beta, nullptr);
        });
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

void Settings::render_probe_inspector(ProbeConfig& probes)
{
    ImGui::PushStyleColor(ImGuiCol_WindowBg, inspector_bg);
    ImGui::SetNextWindowSizeConstraints(ImVec2(420, 100), ImVec2(520, 1100));
    ImGui::Begin("Probe Inspector", nullptr, ImGuiWindowFlags_AlwaysAutoResize);

    const int list_count = static_cast<int>(probes.lists.size());
    // The selection is dropped when the lists shrink below it (for example to the empty no_probes
    // set), so later indexing stays in range.
    if (selected_list_idx >= list_count) selected_list_idx = -1;
    if (ImGui::CollapsingHeader("Probe Lists", ImGuiTreeNodeFlags_DefaultOpen)) {
        render_property_table("Lists", [&] {
            for (int i = 0; i < list_count; ++i) {
                ProbeList& list = probes.lists[static_cast<std::size_t>(i)];
                ImGui::PushID(i);
                const bool selected = i == selected_list_idx;
                char label[32];
                std::snprintf(label, sizeof label, "List %d", i);
                if (selectable_row(label, selected, ImVec4(1.0f, 0.85f, 0.25f, 1.0f))) {
                    // Clicking the selected row deselects it; any list click also clears the probe
                    // selection, since probe indices belong to one list.
                    selected_list_idx = selected ? -1 : i;
                    selected_probe_idx = -1;
                }
                // selectable_row leaves column 1 current, so this summary lands in the value
                // column.
                ImGui::TextDisabled("%llu offset  |  %zu probes", static_cast<unsigned long long>(list.offset),
                                    list.probes.size());
                ImGui::PopID();
            }
        });
        if (selected_list_idx >= 0) {
            ProbeList& list = probes.lists[static_cast<std::size_t>(selected_list_idx)];
            if (begin_framed_child("##list_props")) {
                render_property_table("List Properties", [&] {
                    transparent_frame_begin();
                    add_label_row("Offset");
                    ImGui::SetNextItemWidth(-FLT_MIN);
                    // Edits the 64-bit offset of the list in place.
                    ImGui::InputScalar("##pl_offset", ImGuiDataType_U64, &list.offset);
                    add_label_row("Reference dt");
                    ImGui::SetNextItemWidth(-FLT_MIN);
                    ImGui::InputDouble("##pl_dt", &list.reference_dt, 0.0, 0.0,
                                       std::fabs(list.reference_dt) < 0.001 ? "%.4e" : "%.6f");
                    transparent_frame_end();
                    add_row_double("Probe count", static_cast<double>(list.probes.size()), nullptr);
                });
            }
            end_framed_child();
        }
    }

    if (selected_list_idx < 0) {
        ImGui::Spacing();
        ImGui::TextDisabled("  Select a probe list above.");
    } else if (ImGui::CollapsingHeader("Probes", ImGuiTreeNodeFlags_DefaultOpen)) {
        ProbeList& list = probes.lists[static_cast<std::size_t>(selected_list_idx)];
        const int probe_count = static_cast<int>(list.probes.size());
        // Same guard as for lists: a probe index past the current list's end is dropped.
        if (selected_probe_idx >= probe_count) selected_probe_idx = -1;
        if (ImGui::BeginTable("##probe_list", 2, ImGuiTableFlags_RowBg)) {
            for (int i = 0; i < probe_count; ++i) {
                Probe& probe = list.probes[static_cast<std::size_t>(i)];
                ImGui::PushID(i);
                const bool selected = i == selected_probe_idx;
                char label[80];
                // An empty name falls back to "Probe i"; names longer than the label buffer are
                // cut by snprintf.
                if (probe.name[0]) std::snprintf(label, sizeof label, "%s", probe.name);
                else std::snprintf(label, sizeof label, "Probe %d", i);
                if (selectable_row(label, selected, ImVec4(0.35f, 0.75f, 1.0f, 1.0f)))
                    selected_probe_idx = selected ? -1 : i;
                ImGui::TextDisabled("loc %llu", static_cast<unsigned long long>(probe.location));
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        if (selected_probe_idx >= 0) {
            Probe& probe = list.probes[static_cast<std::size_t>(selected_probe_idx)];
            if (begin_framed_child("##probe_detail")) {
                render_property_table("Probe Properties", [&] {
                    transparent_frame_begin();
                    add_label_row("Name");
                    ImGui::SetNextItemWidth(-FLT_MIN);
                    // Edits the probe's name buffer in place, bounded by its size.
                    ImGui::InputText("##pname", probe.name, sizeof probe.name);
                    transparent_frame_end();
                    add_row_double("Location", static_cast<double>(probe.location), "idx");
                    add_label_row("Coords");
                    // Coordinates are copied into a float array for the widget and written back
                    // only when it reports a change.
                    float coords[3] = {probe.x, probe.y, probe.z};
                    transparent_frame_begin();
                    if (ImGui::InputFloat3("##coords", coords, "%.3f")) {
                        probe.x = coords[0];
                        probe.y = coords[1];
                        probe.z = coords[2];
                    }
                    transparent_frame_end();
                    // Column 2 is the unit column of the row.
                    ImGui::TableSetColumnIndex(2);
                    ImGui::TextDisabled("wip");
                });
            }
            end_framed_child();
            ImGui::Spacing();
            // These values are only shown, never edited here.
            coloured_table("Physical Values", title_colour, [&] {
                add_row_double("Pressure", probe.pressure, "Pa");
                add_row_double("Density", probe.density, "kg/m\u00b3");
                add_row_double("Temperature", probe.temperature, "K");
                add_row_double("Mach", probe.mach, nullptr);
            });
        }
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

void Settings::render_config_editor(SettingsConfig& s)
{
    // The constraints apply to the window opened by the next Begin.
    ImGui::SetNextWindowSizeConstraints(ImVec2(450, 100), ImVec2(850, 1200));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, panel_bg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 12));
    ImGui::Begin("Configuration Editor", nullptr, ImGuiWindowFlags_AlwaysAutoResize);

    if (ImGui::CollapsingHeader("Runtime", ImGuiTreeNodeFlags_DefaultOpen)) {
        render_property_table("Runtime Mode", [&] {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextDisabled("Init Mode");
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted("Init Mode");
        });
        render_property_table("FP Precision", [&] {
            for (int i = 0; i < 3; ++i) {
                add_label_row(precision_type_names[i]);
                // The stored mode is reduced modulo 3 to a button index, and a pick writes it back
                // as the choice itself for row 0 and as 3 + choice for the other rows: in row 1 a
                // stored 4 shows button 1, and picking button 2 stores 5.
                int choice = static_cast<int>(s.precision_modes[i]) % 3;
                if (render_button_group(choice, fp_choices[i], 3, precision_type_names[i])) {
                    s.precision_modes[i] = static_cast<precisionMode>(i == 0 ? choice : 3 + choice);
                    s.applied = false;
                }
            }
        });
    }
    if (ImGui::CollapsingHeader("Memory Buffers", ImGuiTreeNodeFlags_DefaultOpen)) {
        render_property_table("Buffers", [&] {
            const char* rows[4] = {"Host Fields", "Host Dist", "Device Fields", "Device Dist"};
            for (int i = 0; i < 4; ++i) {
                add_label_row(rows[i]);
                // The stored memory type is used directly as the index into the four buttons.
                int choice = static_cast<int>(s.buffer_types[i]);
                if (render_button_group(choice, memory_type_names, 4, rows[i])) {
                    s.buffer_types[i] = static_cast<memoryType>(choice);
                    s.applied = false;
                }
            }
        });
    }
    if (ImGui::CollapsingHeader("Lattice & Threads", ImGuiTreeNodeFlags_DefaultOpen)) {
        render_property_table("Parameters", [&] {
            // Copied into long long for the widgets and written back every frame, edited or not.
            long long fields = s.n_fields, dist = s.n_dist;
            if (add_row_long_editable("N Fields", &fields, nullptr)) s.applied = false;
            if (add_row_long_editable("N Dist", &dist, nullptr)) s.applied = false;
            s.n_fields = fields;
            s.n_dist = dist;

            add_label_row("Sim Threads");
            long long threads[3] = {s.sim_threads.x, s.sim_threads.y, s.sim_threads.z};
            transparent_frame_begin();
            ImGui::SetNextItemWidth(-FLT_MIN);
            if (ImGui::InputScalarN("##threads", ImGuiDataType_S64, threads, 3)) {
                // A block has at least one thread per axis.
                const auto axis = [](long long t) { return static_cast<unsigned int>(std::clamp(t, 1LL, 1024LL)); };
                s.sim_threads = dim3{axis(threads[0]), axis(threads[1]), axis(threads[2])};
                // The launch config is recomputed from the physics domain when there is one, and
                // otherwise from the settings' own dims.
                const dim3 domain = simconfig ? simconfig->dims.sim : s.dims.sim;
                s.sim = getLaunchConfig(domain, s.sim_threads);
                s.applied = false;
            }
            transparent_frame_end();
        });
        // A read-only grid with a header row for X, Y and Z, then one row each for thread, block
        // and compute space.
        render_property_table("Parameters2", 100, 100, 100, 100, [&] {
            ImGui::TableNextRow();
            add_same_row("X", 1);
            add_same_row("Y", 2);
            add_same_row("Z", 3);
            // Compute space is block times thread per axis: a block of 4 with 256 threads gives
            // 1024.
            const dim3 space{s.sim.block.x * s.sim.thread.x, s.sim.block.y * s.sim.thread.y,
                             s.sim.block.z * s.sim.thread.z};
            const struct {
                const char* label;
                dim3 v;
            } rows[] = {{"Thread", s.sim.thread}, {"Block", s.sim.block}, {"Compute Space", space}};
            for (const auto& row : rows) {
                ImGui::TableNextRow();
                add_same_row(row.label, 0);
                add_same_row_int(static_cast<int>(row.v.x), 1);
                add_same_row_int(static_cast<int>(row.v.y), 2);
                add_same_row_int(static_cast<int>(row.v.z), 3);
            }
        });
    }

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // Blue when the settings are applied, red while changes are pending.
    ImGui::PushStyleColor(ImGuiCol_Button, s.applied ? ImVec4(0.2f, 0.4f, 0.8f, 1.0f) : ImVec4(0.6f, 0.1f, 0.1f, 1.0f));
    if (ImGui::Button(s.applied ? "System Synced" : "Apply Changes", ImVec2(-FLT_MIN, 35))) {
        try {
            // save runs first, so selected_idx and applied change only when it does not throw; on
            // failure the editor stays open with its changes pending and the error is shown.
            s.save(updated_settings_path);
            selected_idx = -1;
            s.applied = true;
            update_error.clear();
        } catch (const std::exception& e) {
            update_error = e.what();
        }
    }
    // Pops the button colour here; the window style from the top is popped after End.
    ImGui::PopStyleColor();
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}
