/*
 * Provides ImGui helpers for the interactive panels: three- and four-column property tables whose
 * callbacks fill rows, label, read-only and editable rows, a button group, a lazily scanned .yaml
 * file picker and fixed-width text lines. The row helpers move between the columns of the current
 * table, so they run inside a render_property_table callback. Numbers are shown in fixed or
 * scientific notation, as number_format chooses from their size.
 */
#include "interactive/helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

// Magnitudes below 0.001 or above 100000 use scientific notation, so 0.0005 gives "5.0000e-04" and
// 12.5 gives "12.5000". Zero counts as small and prints as "0.0000e+00".
const char* number_format(double value)
{
    const double magnitude = std::fabs(value);
    return (magnitude < 0.001 || magnitude > 100000.0) ? "%.4e" : "%.4f";
}

std::string format_number(double value)
{
    // 32 characters fit either format; snprintf truncates rather than overflows.
    char text[32];
    std::snprintf(text, sizeof text, number_format(value), value);
    return text;
}

namespace {

void table_title(const char* label)
{
    ImGui::Spacing();
    ImGui::TextColored(ImVec4(0.35f, 0.65f, 1.0f, 1.0f), "%s", label);
}

constexpr ImGuiTableFlags property_table_flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;

// Writes the unit greyed out in the third column; a null unit leaves the cell empty.
void unit_cell(const char* unit)
{
    ImGui::TableSetColumnIndex(2);
    if (unit) ImGui::TextDisabled("%s", unit);
}

// Column 0 and the style of the value cell of an editable row; the value
// cell's widget is drawn between begin and end.
void begin_editable_row(const char* name)
{
    add_label_row(name);
    // The pushed name lets every editable row use the same "##val" id. The two colours and two
    // style vars pushed here are popped by end_editable_row, which must follow.
    ImGui::PushID(name);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.2f, 0.2f, 0.25f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 2));
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void end_editable_row(const char* unit)
{
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    ImGui::PopID();
    unit_cell(unit);
}

}  // namespace

void render_property_table(const char* label, std::function<void()> content)
{
    table_title(label);
    // The label is both the title and the table's ImGui id; content runs only when BeginTable
    // succeeds, so rows are never added outside a table.
    if (ImGui::BeginTable(label, 3, property_table_flags)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthFixed, 420.0f);
        ImGui::TableSetupColumn("Unit", ImGuiTableColumnFlags_WidthFixed, 10.0f);
        content();
        ImGui::EndTable();
    }
}

// Same as the three-column table, but with four columns whose widths the caller supplies.
void render_property_table(const char* label, float w0, float w1, float w2, float w3, std::function<void()> content)
{
    table_title(label);
    if (ImGui::BeginTable(label, 4, property_table_flags)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, w0);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthFixed, w1);
        ImGui::TableSetupColumn("Unit", ImGuiTableColumnFlags_WidthFixed, w2);
        ImGui::TableSetupColumn("Unit", ImGuiTableColumnFlags_WidthFixed, w3);
        content();
        ImGui::EndTable();
    }
}

// Starts a new row, writes the name in column 0 and leaves the cursor in column 1, so the caller's
// next widget becomes the value cell. The tooltip shows only while the name is hovered.
void add_label_row(const char* name, const char* tooltip)
{
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", name);
    if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
    ImGui::TableSetColumnIndex(1);
}

void add_row(const char* name, const char* value, const char* unit)
{
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextDisabled("%s", name);
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
    unit_cell(unit);
}

void add_row_double(const char* name, double value, const char* unit)
{
    add_row(name, format_number(value).c_str(), unit);
}

// The format is chosen from the value before editing, so the notation can switch once the value
// crosses a threshold.
void add_row_double_editable(const char* name, double* value, const char* unit)
{
    begin_editable_row(name);
    ImGui::InputDouble("##val", value, 0.0, 0.0, number_format(*value));
    end_editable_row(unit);
}

bool add_row_int_editable(const char* name, int* value, const char* unit)
{
    begin_editable_row(name);
    ImGui::InputInt("##val", value, 0, 0);
    // True only on the frame the user leaves the field after changing it, not on each keystroke.
    const bool edited = ImGui::IsItemDeactivatedAfterEdit();
    end_editable_row(unit);
    return edited;
}

bool add_row_long_editable(const char* name, long long* value, const char* unit)
{
    begin_editable_row(name);
    // Edited as a signed 64-bit copy, which is written back every frame whether or not it changed.
    long long copy = *value;
    ImGui::InputScalar("##val", ImGuiDataType_S64, &copy);
    *value = copy;
    const bool edited = ImGui::IsItemDeactivatedAfterEdit();
    end_editable_row(unit);
    return edited;
}

bool render_button_group(int& active_choice, const char** choices, int size, const char* id)
{
    ImGui::PushID(id);
    // The available width is split evenly, minus item spacing: 300 pixels, three choices and
    // spacing 8 give buttons 92 wide. Returns true on the frame a button is clicked, after storing
    // its index.
    const float width = ImGui::GetContentRegionAvail().x / static_cast<float>(size) - ImGui::GetStyle().ItemSpacing.x;
    bool pressed = false;
    for (int i = 0; i < size; ++i) {
        const ImVec4 face = i == active_choice ? ImVec4(0.2f, 0.4f, 0.8f, 1.0f) : ImVec4(0.15f, 0.15f, 0.17f, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Button, face);
        if (ImGui::Button(choices[i], ImVec2(width, 0))) {
            active_choice = i;
            pressed = true;
        }
        ImGui::PopStyleColor();
        if (i + 1 < size) ImGui::SameLine();
    }
    ImGui::PopID();
    return pressed;
}

// Writes into the given column of the current row without starting a new one.
void add_same_row(const char* value, int column)
{
    ImGui::TableSetColumnIndex(column);
    ImGui::TextUnformatted(value);
}

void add_same_row_double(double value, int column) { add_same_row(format_number(value).c_str(), column); }

void add_same_row_int(int value, int column)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    add_same_row(text, column);
}

// Returns bare file names, not paths, of regular files, with links followed, whose extension is
// exactly ".yaml", so ".yml" is skipped. A missing folder gives an empty list. Errors go to error
// codes instead of exceptions, and an iteration error stops the scan with what was found so far.
// Order follows the directory iterator, which is unspecified.
std::vector<std::string> get_yaml_files(const std::string& folder_path)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    if (!fs::is_directory(folder_path, error)) return files;
    fs::directory_iterator it(folder_path, error);
    const fs::directory_iterator end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code status_error;
        if (!it->is_regular_file(status_error)) continue;  // follows symbolic links
        const fs::path& path = it->path();
        if (path.extension() == ".yaml") files.push_back(path.filename().string());
    }
    return files;
}

namespace {

bool yaml_combo(const char* id, float width, std::vector<std::string>& list, std::string& dir, int& selected_idx,
                std::string& path)
{
    const bool valid = selected_idx >= 0 && selected_idx < static_cast<int>(list.size());
    const char* preview = valid ? list[static_cast<size_t>(selected_idx)].c_str() : "Select .yaml file...";
    bool changed = false;
    if (width != 0.0f) ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo(id, preview)) {
        // Refresh points dir at refresh_folder and rescans; selected_idx is kept, and the range
        // check above shows the placeholder if the list got shorter.
        if (ImGui::Selectable(" (Refresh List...) ")) {
            dir = refresh_folder;
            list = get_yaml_files(dir);
        }
        ImGui::Separator();
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            const bool is_selected = i == selected_idx;
            if (ImGui::Selectable(list[static_cast<size_t>(i)].c_str(), is_selected)) {
                selected_idx = i;
                // Folder and file name are joined; true is returned only when the result differs
                // from the current path, so picking the same file again reports no change.
                const std::string picked = (std::filesystem::path(dir) / list[static_cast<size_t>(i)]).string();
                if (picked != path) {
                    path = picked;
                    changed = true;
                }
            }
            if (is_selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return changed;
}

}  // namespace

bool render_file_selector_row(const char* name, std::vector<std::string>& available_configs, std::string& dir,
                              bool& list_initialized, int& selected_idx, std::string& simconfig_path)
{
    // The folder is scanned once per flag; after that the list changes only through the combo's
    // refresh entry.
    if (!list_initialized) {
        available_configs = get_yaml_files(dir);
        list_initialized = true;
    }
    // The id is built from the name so that several selectors can share a window.
    const std::string id = std::string("##yaml_files_") + name;
    return yaml_combo(id.c_str(), 0.0f, available_configs, dir, selected_idx, simconfig_path);
}

bool render_file_selector(const char* name, std::vector<std::string>& available_configs, std::string& dir,
                          bool& list_initialized, int& selected_idx, std::string& simconfig_path)
{
    if (!list_initialized) {
        available_configs = get_yaml_files(dir);
        list_initialized = true;
    }
    bool changed = false;
    render_property_table(name, [&] {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextDisabled("%s", name);
        ImGui::TableSetColumnIndex(1);
        changed = yaml_combo("##yaml_files", -FLT_MIN, available_configs, dir, selected_idx, simconfig_path);
    });
    return changed;
}

void FormatParamLine(char* out, size_t outSize, const char* label, const char* valueStr, const char* unit)
{
    if (!out || outSize == 0) return;
    // The label is left-aligned in 30 characters, the value right-aligned in 15 and the unit
    // left-aligned in 8; a null buffer or zero size writes nothing.
    std::snprintf(out, outSize, " %-30s %15s  %-8s", label, valueStr, unit);
}

void FormatParamLineFixed(char* out, size_t outSize, const char* label, double value, int decimals, const char* unit)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    FormatParamLine(out, outSize, label, text, unit);
}

void FormatParamLineSci(char* out, size_t outSize, const char* label, double value, const char* unit)
{
    char text[32];
    std::snprintf(text, sizeof text, "%e", value);
    FormatParamLine(out, outSize, label, text, unit);
}

void DrawCenteredHeader(const char* title, int width)
{
    // Centres the title with leading spaces: width 40 and a 10-character title give 15 spaces, and
    // a wider title gets none. The dash line is capped at 127 to fit its buffer, and a negative
    // width gives an empty line.
    const int pad = std::max(0, (width - static_cast<int>(std::strlen(title))) / 2);
    ImGui::Text("%*s%s", pad, "", title);
    char line[128];
    const int dashes = std::clamp(width, 0, 127);
    std::fill(line, line + dashes, '-');
    line[dashes] = '\0';
    ImGui::TextUnformatted(line);
}
