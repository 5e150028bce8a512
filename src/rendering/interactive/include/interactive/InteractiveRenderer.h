#pragma once
// The user-interface provider of an interactive run: a GLFW window with an
// OpenGL 4.6 core context that hosts the GUI.

#include <memory>

#include "config/solver_typedefs.h"
#include "interactive/GUI.h"
#include "rendering/InteractiveRendererBase.h"

class CommandBuffer;
class DeviceList;

// The smallest control window. "Main Panel" shows a loaded case in it whole,
// without scrolling: its widest row, the three panel toggles, takes
// 3 x 200 + 2 x 10 (spacing) + 2 x 20 (padding) = 660 pixels, and the page
// 857 pixels of height. The "Simulation" panel, opened at (20, 40) with
// every section open, reaches 612 x 904.
inline constexpr unsigned kControlWindowMinWidth = 720;
inline constexpr unsigned kControlWindowMinHeight = 920;

// The least size of the control window on a screen whose work area is
// `available` (0 on a side where it is not known): the minimum above, cut to
// what the screen holds.
dim3 control_window_minimum(dim3 available);
// The size of the control window for the settings' window extent
// `requested`: at least `minimum` on each side. The field raster keeps its
// own size.
dim3 control_window_size(dim3 requested, dim3 minimum);

template <typename T, typename T4>
class InteractiveRenderer : public InteractiveRendererBase {
public:
    // Opens a window titled `title` of control_window_size(screen, ...), not
    // to be shrunk below the minimum, lists the devices and builds the GUI. Throws
    // std::runtime_error "failed to init glfw" or "failed to init glad".
    InteractiveRenderer(dim3 screen, CommandBuffer* cb, char* title);
    ~InteractiveRenderer() override;

    void render() override;
    bool windowOpen() const override;
    GLFWwindow* makeWindow(char* title, unsigned width, unsigned height, int major, int minor) override;

    GLFWwindow* window = nullptr;
    GUI<T, T4>* interactive = nullptr;
    DeviceList* devlist = nullptr;
    CommandBuffer* command_buffer = nullptr;
    commands com;
};
