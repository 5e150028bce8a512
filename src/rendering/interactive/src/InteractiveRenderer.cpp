/*
 * Sets up a GLFW window with an OpenGL 4.6 core context, sized to fit the primary monitor's work
 * area, and hands it to a GUI together with a new DeviceList and a commands block the renderer
 * owns. The constructor initialises GLFW, takes a minimum from the work area, grows the requested
 * size to that minimum, creates the window and fixes its size limits, and only then builds the
 * GUI. The destructor frees the GUI, the device list and the window in that order. render forwards
 * to the GUI, and windowOpen tells the caller's loop when to stop.
 */
#include "interactive/InteractiveRenderer.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <stdexcept>

#include "config/CommandBuffer.h"
#include "devices/DeviceList.h"
#include "rendering/glfw_failure.h"
#include "rendering/window_icon.h"

dim3 control_window_minimum(dim3 available)
{
    // Caps a wanted minimum by the room there is, but a room of 0 (no monitor) keeps the wanted
    // value: a wanted 800 with room 600 gives 600, and with room 0 gives 800.
    const auto cut = [](unsigned wanted, unsigned room) { return room > 0 ? std::min(wanted, room) : wanted; };
    return dim3(cut(kControlWindowMinWidth, available.x), cut(kControlWindowMinHeight, available.y), 1);
}

dim3 control_window_size(dim3 requested, dim3 minimum)
{
    // Each axis is at least its minimum, and larger requested values pass through unchanged.
    return dim3(std::max(requested.x, minimum.x), std::max(requested.y, minimum.y), 1);
}

namespace {

// The work area of the primary monitor (the screen less task bars); 0 x 0
// when there is none to ask.
dim3 primary_work_area()
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return dim3(0, 0, 1);
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &width, &height);
    // Negative sizes are clamped to 0 before the unsigned cast so they cannot wrap to huge values.
    return dim3(static_cast<unsigned>(std::max(width, 0)), static_cast<unsigned>(std::max(height, 0)), 1);
}

}  // namespace

template <typename T, typename T4>
InteractiveRenderer<T, T4>::InteractiveRenderer(dim3 screen, CommandBuffer* cb, char* title)
{
    com = commands{};
    glfwGetError(nullptr);  // the reason of a failure below is its own
    if (!glfwInit()) throw std::runtime_error(glfwInitFailure());
    const dim3 minimum = control_window_minimum(primary_work_area());
    const dim3 size = control_window_size(screen, minimum);
    window = makeWindow(title, size.x, size.y, 4, 6);
    // The user cannot shrink the window below the minimum, and there is no upper limit.
    glfwSetWindowSizeLimits(window, static_cast<int>(minimum.x), static_cast<int>(minimum.y), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
    setWindowIcon(window, cb != nullptr ? cb->log : nullptr);
    devlist = new DeviceList();
    // These are set before the GUI is built, because the GUI receives a pointer to com.
    com.selected_device = com.device_id = com.device_type = com.selected_colormap = 0;
    com.flow_change = false;
    interactive = new GUI<T, T4>(window, window, devlist, &com, cb);
}

template <typename T, typename T4>
InteractiveRenderer<T, T4>::~InteractiveRenderer()
{
    // The GUI goes first, since it was given both the device list and the window.
    delete interactive;
    delete devlist;
    if (window) glfwDestroyWindow(window);
}

template <typename T, typename T4>
void InteractiveRenderer<T, T4>::render()
{
    interactive->render();
}

template <typename T, typename T4>
bool InteractiveRenderer<T, T4>::windowOpen() const
{
    return window != nullptr && !glfwWindowShouldClose(window);
}

template <typename T, typename T4>
GLFWwindow* InteractiveRenderer<T, T4>::makeWindow(char* title, unsigned width, unsigned height, int major, int minor)
{
    glfwGetError(nullptr);  // the reason of a failure below is its own
    // makeWindow also initialises GLFW itself, so it can be called on its own; repeated glfwInit
    // calls succeed once GLFW is running.
    if (!glfwInit()) throw std::runtime_error(glfwInitFailure());
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, "org.lbm.solver");
    GLFWwindow* created = glfwCreateWindow(static_cast<int>(width), static_cast<int>(height), title, nullptr, nullptr);
    if (!created) throw std::runtime_error(glContextFailure());
    // The context must be current before gladLoadGL can resolve the GL function pointers.
    glfwMakeContextCurrent(created);
    if (!gladLoadGL(glfwGetProcAddress)) {
        // The window is destroyed before throwing, so a loader failure leaves no window behind.
        glfwDestroyWindow(created);
        throw std::runtime_error(glContextFailure());
    }
    return created;
}

template class InteractiveRenderer<float, float4>;
template class InteractiveRenderer<double, double4>;
