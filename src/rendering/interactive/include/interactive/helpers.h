#pragma once
// Small drawing helpers that give the panels one look: titled property tables
// with rows of name, value and unit, editable rows, button groups, the YAML
// file lister and its selector row, and the fixed-width lines of the
// parameter summary. They draw into the current ImGui window and keep no
// state between calls beyond what their callers pass by reference.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "config/solver_typedefs.h"

// The base of the panels of the GUI. The GUI renders a panel only while
// `show` is set.
class Panel {
public:
    explicit Panel(std::string name) : name(std::move(name)) {}
    virtual ~Panel() = default;
    virtual void render() {}

    bool show = false;
    const char* items[5] = {"V_mag", "V_curl", "Density", "Alpha", "Iterations"};
    const char* cmaps[3] = {"Viridis", "Plasma", "Turbo"};
    std::string name;
};

// The user interface's own command record; only the Compute panel writes it.
struct commands {
    int a = 0;
    bool mesh = false, rect = false, mesh_init = false, debug = false;
    dim3 mesh_dimensions{1, 1, 1};
    bool simulate = false;
    int selected_field = 0;
    int selected_colormap = 0;
    int selected_device = 0;
    int prev_device = 0;
    bool colormap_change = false;
    int device_id = 0;
    int device_type = 0;
    bool flow_change = false;
};

// The number format of the rows: "%.4e" when |v| < 0.001 or |v| > 100000
// (so 0 is shown in exponent form), "%.4f" otherwise.
const char* number_format(double value);
std::string format_number(double value);

void render_property_table(const char* label, std::function<void()> content);
void render_property_table(const char* label, float w0, float w1, float w2, float w3,
                           std::function<void()> content);

// Starts a row with `name` disabled in column 0, aligned to the frame
// padding (showing `tooltip`, if any, while it is hovered), and moves to
// column 1 for the row's control.
void add_label_row(const char* name, const char* tooltip = nullptr);
void add_row(const char* name, const char* value, const char* unit);
void add_row_double(const char* name, double value, const char* unit);
void add_row_double_editable(const char* name, double* value, const char* unit);
bool add_row_int_editable(const char* name, int* value, const char* unit);
bool add_row_long_editable(const char* name, long long* value, const char* unit);

bool render_button_group(int& active_choice, const char** choices, int size, const char* id);

void add_same_row(const char* value, int column);
void add_same_row_double(double value, int column);
void add_same_row_int(int value, int column);

// The ".yaml" files (regular files, links followed, case-sensitive extension)
// of a folder, in listing order; empty for a missing folder or a file.
std::vector<std::string> get_yaml_files(const std::string& folder_path);

// The folder " (Refresh List...) " lists.
inline constexpr const char* refresh_folder = "./configs";

// A combo over the YAML files of `dir`, read on first use. Its first item
// re-reads the list from `refresh_folder`, which then becomes `dir`, so `dir`
// always names the folder that listed the files. Picking one stores the
// picked file's path (`dir` joined with its name) in `simconfig_path` and
// reports whether the path changed. The caller supplies the table row.
bool render_file_selector_row(const char* name, std::vector<std::string>& available_configs, std::string& dir,
                              bool& list_initialized, int& selected_idx, std::string& simconfig_path);
// The same selector in a property table of its own.
bool render_file_selector(const char* name, std::vector<std::string>& available_configs, std::string& dir,
                          bool& list_initialized, int& selected_idx, std::string& simconfig_path);

// " %-30s %15s  %-8s" of label, value and unit, at most outSize bytes.
void FormatParamLine(char* out, size_t outSize, const char* label, const char* valueStr, const char* unit);
void FormatParamLineFixed(char* out, size_t outSize, const char* label, double value, int decimals, const char* unit);
void FormatParamLineSci(char* out, size_t outSize, const char* label, double value, const char* unit);

// The title after (width - length) / 2 blanks, over a line of min(width, 127) dashes.
void DrawCenteredHeader(const char* title, int width);
