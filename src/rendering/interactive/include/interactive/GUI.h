#pragma once
// The control window's interface: "Main Panel" with the case launcher before
// a case is loaded, then the case's parameters and the toggles of the five
// panels (device selection, metrics, settings, simulation, probes).

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "interactive/file_dialog.h"
#include "interactive/helpers.h"

struct GLFWwindow;
struct ImGuiContext;
class CommandBuffer;
class Config;
class DeviceList;
class SettingsConfig;

// A button with rounded corners whose face is highlighted while `active`.
bool MenuButton(const char* label, bool active, float w, float h);

template <typename T, typename T4>
class GUI {
public:
    // With a window, the GUI sets up its ImGui and ImPlot contexts and the GLFW
    // and OpenGL 3 back-ends on it, and `render` runs whole frames. Without one
    // it draws into the current ImGui context and its caller runs the frames.
    GUI(GLFWwindow* window, GLFWwindow* simulation_window, DeviceList* devices, commands* com,
        CommandBuffer* command_buffer);
    ~GUI();
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;

    // One frame in the window. The ImGui context and the GL context that were
    // current before the call are current again after it, so a field window
    // keeps its own overlay context.
    void render();
    // The contents of one frame: the "Main Panel" window and the shown panels.
    void draw();
    // Asks the file dialog for a case file and loads it.
    void BrowseForConfig();

    ImGuiContext* ctx = nullptr;
    ImGuiContext* sim_ctx = nullptr;  // unused: the field window's overlay has a context of its own
    DeviceList* devices;
    GLFWwindow* window;
    GLFWwindow* simulation_window;
    commands* com;
    int panel_count = 3;
    bool compute_context = false;
    CommandBuffer* command_buffer;
    char configPathBuffer[256] = "../settings.yaml";
    std::shared_ptr<Config> configuration;
    std::shared_ptr<SettingsConfig> settings;
    std::string configLoadError;
    std::array<Panel*, 5> compute_panels{};
    std::unique_ptr<FileDialog> dialog = makeNativeFileDialog();
    // Called by `render` once the frame is drawn into the back buffer and
    // before it is shown, with the window's GL context current (screenshots).
    std::function<void()> before_swap;

private:
    void start_page();
    void loaded_page();
    // Shows `path` after "Config: ", cut to configPathBuffer.
    void show_config_path(const std::string& path);
    bool owns_context_ = false;
};
