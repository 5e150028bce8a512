/*
 * Builds and runs the control window. GUI creates the five panels in a fixed order: Compute,
 * Metrics, Settings, SimPanel and Probes. When it has a window, it also creates an ImGui and
 * ImPlot context and the GLFW and OpenGL 3 back-ends for that window. Each call to render makes
 * that context and window current, calls draw, presents the frame and restores what was current
 * before. draw shows the launcher until a case is loaded and the case's summary afterwards.
 * BrowseForConfig loads a case and publishes it into the CommandBuffer for other threads.
 */
#include "interactive/GUI.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <implot.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "config/physics_typedefs.h"
#include "interactive/Compute.h"
#include "interactive/Probes.h"
#include "interactive/run_readouts.h"
#include "interactive/Settings.h"
#include "interactive/SimPanel.h"

namespace {

constexpr ImVec4 title_colour(0.85f, 0.85f, 1.0f, 1.0f);
constexpr ImVec4 error_colour(0.9f, 0.3f, 0.3f, 1.0f);

// Applied at the start of each frame to whichever context is current, so the look also holds when
// draw runs in a context the GUI does not own. kControlWindowMinWidth counts on these values: 20
// pixels of window padding on each side and 10 between the three 200-pixel toggles.
void apply_frame_style()
{
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(20, 20);
    style.FramePadding = ImVec2(12, 8);
    style.ItemSpacing = ImVec2(10, 10);
    style.WindowRounding = 8.0f;
    style.FrameRounding = 8.0f;
    ImVec4* colours = style.Colors;
    colours[ImGuiCol_WindowBg] = ImVec4(0.10f, 0.10f, 0.12f, 1.0f);
    colours[ImGuiCol_Button] = ImVec4(0.20f, 0.20f, 0.26f, 1.0f);
    colours[ImGuiCol_ButtonHovered] = ImVec4(0.30f, 0.45f, 0.85f, 1.0f);
    colours[ImGuiCol_ButtonActive] = ImVec4(0.20f, 0.35f, 0.75f, 1.0f);
    colours[ImGuiCol_Header] = ImVec4(0.18f, 0.18f, 0.22f, 1.0f);
    colours[ImGuiCol_HeaderHovered] = ImVec4(0.28f, 0.28f, 0.34f, 1.0f);
    colours[ImGuiCol_HeaderActive] = ImVec4(0.35f, 0.35f, 0.45f, 1.0f);
}

// Maps the case's solver type 0, 1 or 2 to its label; any other value reads Unknown.
const char* solver_kind(int type)
{
    switch (type) {
    case 0: return "1D Solver";
    case 1: return "2D Solver";
    case 2: return "3D Solver";
    default: return "Unknown";
    }
}

// One fixed-point summary line with 5 decimals, drawn unformatted so a % in the text is not read
// as a format.
void param_line(const char* label, double value, const char* unit)
{
    char line[128];
    FormatParamLineFixed(line, sizeof line, label, value, 5, unit);
    ImGui::TextUnformatted(line);
}

// The scientific form, used for quantities such as dx and dt, with an empty unit column.
void param_line_sci(const char* label, double value)
{
    char line[128];
    FormatParamLineSci(line, sizeof line, label, value, "");
    ImGui::TextUnformatted(line);
}

void header(const char* title)
{
    ImGui::PushStyleColor(ImGuiCol_Text, title_colour);
    // Headers are centred in 62 characters, over a line of 62 dashes.
    DrawCenteredHeader(title, 62);
    ImGui::PopStyleColor();
}

}  // namespace

namespace {

// The default font, with the Greek letters, units and signs it lacks taken
// from the system's DejaVu fonts where they are installed.
void add_fonts()
{
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->AddFontDefault();
    ImFontConfig merge;
    merge.MergeMode = true;
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        std::error_code ignored;
        // The error_code overload keeps exists from throwing. A missing file is skipped, leaving
        // only the default font's glyphs. MergeMode adds each found file's glyphs into the default
        // font added above, so the text keeps using one font.
        if (std::filesystem::exists(path, ignored)) io.Fonts->AddFontFromFileTTF(path, 13.0f, &merge);
    }
}

}  // namespace

// Pushes one style variable and three colours and pops the same counts, so the caller's style is
// left untouched.
bool MenuButton(const char* label, bool active, float w, float h)
{
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, active ? ImVec4(0.2f, 0.45f, 0.85f, 1.0f) : ImVec4(0.16f, 0.16f, 0.2f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.3f, 0.55f, 0.95f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.35f, 0.65f, 1.0f, 1.0f));
    const bool pressed = ImGui::Button(label, ImVec2(w, h));
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
    return pressed;
}

template <typename T, typename T4>
GUI<T, T4>::GUI(GLFWwindow* window_, GLFWwindow* simulation_window_, DeviceList* devices_, commands* com_,
                CommandBuffer* command_buffer_)
    : devices(devices_),
      window(window_),
      simulation_window(simulation_window_),
      com(com_),
      command_buffer(command_buffer_),
      settings(command_buffer_->settings)
{
    // With no window there is no context to own; the GUI then draws in its caller's context, and
    // the destructor releases only the panels.
    if (window) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ctx = ImGui::CreateContext();
        owns_context_ = true;
        ImGui::SetCurrentContext(ctx);
        ImPlot::CreateContext();
        ImGui::StyleColorsDark();
        // No ini file is used, so window positions are not saved and each run starts with draw's
        // first-use placement.
        ImGui::GetIO().IniFilename = nullptr;
        add_fonts();
        GLFWwindow* previous_gl = glfwGetCurrentContext();
        // The back-ends are initialised with the window's GL context current; the previous GL
        // context is restored just after.
        glfwMakeContextCurrent(window);
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 330");
        glfwSetWindowUserPointer(window, ctx);
        glfwMakeContextCurrent(previous_gl);
        // Restoring both contexts leaves the caller's state as it was before construction.
        ImGui::SetCurrentContext(previous);
    }
    // A case the command buffer already holds is shown at once, skipping the launcher.
    configuration = command_buffer->config;
    if (configuration) show_config_path(configuration->path);
    // The order is fixed because loaded_page maps indices 0 to 2 to the Compute Settings toggles
    // and indices 3 and 4 to the Simulation and Probe toggles.
    compute_panels[0] = new Compute(devices, com);
    compute_panels[1] = new Metrics(devices);
    compute_panels[2] = new Settings(command_buffer);
    compute_panels[3] = new SimPanel(command_buffer);
    compute_panels[4] = new Probes<T, T4>(dim3{1, 1, 1}, command_buffer);
}

template <typename T, typename T4>
GUI<T, T4>::~GUI()
{
    // Panels are released first; the constructor made them with new, and this GUI owns them.
    for (Panel*& panel : compute_panels) {
        delete panel;
        panel = nullptr;
    }
    if (!owns_context_) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    GLFWwindow* previous_gl = glfwGetCurrentContext();
    ImGui::SetCurrentContext(ctx);
    // The back-ends are shut down in reverse of their set-up order, with ctx and the window's GL
    // context current.
    glfwMakeContextCurrent(window);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImPlot::DestroyContext();
    ImGui::DestroyContext(ctx);
    // Whatever was current before is restored, except the destroyed ctx and the GUI's own window,
    // which are replaced by none.
    glfwMakeContextCurrent(previous_gl == window ? nullptr : previous_gl);
    ImGui::SetCurrentContext(previous == ctx ? nullptr : previous);
}

template <typename T, typename T4>
void GUI<T, T4>::render()
{
    // Without a window, the caller runs the frames and calls draw itself.
    if (!window) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    GLFWwindow* previous_gl = glfwGetCurrentContext();
    ImGui::SetCurrentContext(ctx);
    glfwMakeContextCurrent(window);
    // Swap interval 0 keeps glfwSwapBuffers from waiting for vertical sync, so this window does
    // not throttle the frame loop.
    glfwSwapInterval(0);

    // The back-ends start their frame before ImGui::NewFrame, which uses the input and display
    // size they set.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    draw();
    ImGui::Render();

    int width = 0, height = 0;
    // The viewport follows the framebuffer size, not the window size; the two differ on
    // high-density screens.
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // before_swap sees the finished frame while it is still in the back buffer.
    if (before_swap) before_swap();
    glfwSwapBuffers(window);
    glfwPollEvents();

    if (previous_gl != window) glfwMakeContextCurrent(previous_gl);
    // If no ImGui context was current before the call, ctx is left current: a first call with
    // nothing current ends with ctx current.
    ImGui::SetCurrentContext(previous ? previous : ctx);
}

template <typename T, typename T4>
void GUI<T, T4>::draw()
{
    apply_frame_style();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // FirstUseEver sizes Main Panel to the work area only on its first frame; after that, the
    // user's moves and resizes stay.
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(viewport->WorkSize, ImGuiCond_FirstUseEver);
    ImGui::Begin("Main Panel", nullptr, ImGuiWindowFlags_NoCollapse);
    // A null configuration, either before any load or after a failed one, brings back the
    // launcher.
    if (configuration) loaded_page();
    else start_page();
    ImGui::End();
}

template <typename T, typename T4>
void GUI<T, T4>::start_page()
{
    const float width = ImGui::GetWindowWidth();
    ImGui::Dummy(ImVec2(0, 60));
    const char* title = "SOLVER SETUP";
    // Centres the title: in a 720-pixel-wide window, a 100-pixel-wide title starts at 310.
    ImGui::SetCursorPosX((width - ImGui::CalcTextSize(title).x) * 0.5f);
    ImGui::TextColored(title_colour, "%s", title);
    ImGui::Dummy(ImVec2(0, 30));
    ImGui::SetCursorPosX((width - 260.0f) * 0.5f);
    if (ImGui::Button("Select Config...", ImVec2(260, 50))) BrowseForConfig();
    if (!configLoadError.empty()) {
        ImGui::Dummy(ImVec2(0, 12));
        const float text_width = ImGui::CalcTextSize(configLoadError.c_str()).x;
        // An error wider than the window starts at the left edge rather than at a negative offset.
        ImGui::SetCursorPosX(std::max(0.0f, (width - text_width) * 0.5f));
        ImGui::TextColored(error_colour, "%s", configLoadError.c_str());
    }
}

template <typename T, typename T4>
void GUI<T, T4>::loaded_page()
{
    // The launcher may replace the case during this frame; draw the one it started with.
    const std::shared_ptr<Config> shown = configuration;
    const Config& c = *shown;
    const SolverParams& p = c.params;

    // Shows configPathBuffer, the copy cut to 255 bytes, not the full path.
    ImGui::TextColored(ImVec4(0.4f, 0.9f, 0.4f, 1.0f), "Config: %s", configPathBuffer);
    // Places the button 150 pixels from the window's right edge.
    ImGui::SameLine(ImGui::GetWindowWidth() - 150.0f);
    if (MenuButton("Change Config", false, 130, 0)) BrowseForConfig();
    if (!configLoadError.empty()) ImGui::TextColored(error_colour, "Error: %s", configLoadError.c_str());
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 6));

    ImGui::SeparatorText("Simulation");
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 1.35f);
    ImGui::TextColored(ImVec4(0.3f, 0.85f, 1.0f, 1.0f), "%s", solver_kind(static_cast<int>(c.type)));
    ImGui::PopFont();
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::Separator();

    header("Physical Parameters");
    // Each variable is indexed by its physics enum, and all are printed with five decimals.
    param_line("Temperature", p.variables[Temperature], "K");
    param_line("Gas Constant", p.variables[GasConstant], "J/(kg\u00b7K)");
    param_line("Gamma", p.variables[Gamma], "-");
    param_line("\u03bc", p.variables[Viscosity], "Pa\u00b7s");
    param_line("Pressure", p.variables[Pressure], "Pa");
    param_line("Speed of Sound", p.variables[Csound], "m/s");
    // The probe offset is a fixed 0.1 m, not read from the case.
    param_line("Probe Offset", 0.1, "m");
    char line[128];
    // Without settings, the precision column shows a dash.
    FormatParamLine(line, sizeof line, "Precision",
                    settings ? precision_name(settings->precision_modes[ComputeType]) : "-", "-");
    ImGui::TextUnformatted(line);

    ImGui::Dummy(ImVec2(0, 6));
    header("Computed Parameters");
    param_line("\u03b2", p.beta, "");
    param_line("c", c.cs, "");
    param_line_sci("\u0394x", p.dx);
    param_line_sci("\u0394t", p.dt);

    ImGui::Dummy(ImVec2(0, 14));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 10));
    ImGui::TextColored(title_colour, "Compute Settings");
    ImGui::Dummy(ImVec2(0, 4));
    const char* compute_buttons[3] = {"Device Selection", "Metrics", "Floating Point Settings"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine();
        // Each click flips the panel's show flag, and the toggle's face stays highlighted while
        // the panel is shown.
        if (MenuButton(compute_buttons[i], compute_panels[i]->show, 200, 44))
            compute_panels[i]->show = !compute_panels[i]->show;
    }
    ImGui::Dummy(ImVec2(0, 14));
    ImGui::TextColored(title_colour, "Simulation");
    ImGui::Dummy(ImVec2(0, 4));
    const char* simulation_buttons[2] = {"Simulation Panel", "Probe Panel"};
    for (int i = 0; i < 2; ++i) {
        if (i > 0) ImGui::SameLine();
        // Indices 3 and 4 are SimPanel and Probes, as the constructor set them.
        Panel& panel = *compute_panels[3 + i];
        if (MenuButton(simulation_buttons[i], panel.show, 200, 44)) panel.show = !panel.show;
    }
    ImGui::Dummy(ImVec2(0, 14));

    // Shown panels render in array order below the toggles, each after a separator. Every entry is
    // dereferenced, so all five must exist.
    for (Panel* panel : compute_panels) {
        if (!panel->show) continue;
        ImGui::Separator();
        panel->render();
        ImGui::NewLine();
    }
}

template <typename T, typename T4>
void GUI<T, T4>::show_config_path(const std::string& path)
{
    // The shown path is cut to the buffer; the case is read from the whole path.
    std::memset(configPathBuffer, 0, sizeof configPathBuffer);
    // The buffer is zeroed first and at most 255 bytes are copied, so it stays terminated: a
    // 300-byte path shows its first 255 bytes.
    std::memcpy(configPathBuffer, path.data(), std::min(path.size(), sizeof configPathBuffer - 1));
}

template <typename T, typename T4>
void GUI<T, T4>::BrowseForConfig()
{
    std::string path, error;
    // openFile blocks the frame until the chooser closes.
    switch (dialog->openFile(FileDialogFilter{"YAML files", "yaml"}, path, error)) {
    case DialogResult::Okay: {
        // The running solver, its renderer and post-processor were built for
        // the case they have and keep reading it: it stays until the run ends.
        if (command_buffer->run_active.load()) {
            // The refused path is named in the message, while configuration and the shown path
            // stay as they were.
            configLoadError = "A case cannot be changed while it runs: " + path + " was not loaded";
            break;
        }
        // The path is shown before loading, so it names the new file even if the load then fails.
        show_config_path(path);
        try {
            // Config's constructor throws on a bad file; only after it returns is the new case
            // made visible to the GUI and the buffer.
            auto loaded = std::make_shared<Config>(settings, path.c_str(), true);
            configuration = loaded;
            // Readers on other threads take their reference atomically (or hold their own).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            std::atomic_store(&command_buffer->config, loaded);
#pragma GCC diagnostic pop
            configLoadError.clear();
        } catch (const std::exception& e) {
            // On failure only the GUI's own reference is dropped, which returns it to the launcher
            // with the message; command_buffer->config keeps the case it held.
            configuration.reset();
            configLoadError = e.what();
        }
        break;
    }
    // A dialog error is shown as the load error. A cancel leaves everything as it was, including
    // any earlier error.
    case DialogResult::Error: configLoadError = error; break;
    case DialogResult::Cancel: break;
    }
}

// The templates are defined in this file, so these two instantiations are the only ones other
// files can link to.
template class GUI<float, float4>;
template class GUI<double, double4>;
