#include "interactive/InteractiveRenderer.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <stdexcept>

#include "config/CommandBuffer.h"
#include "devices/DeviceList.h"
#include "rendering/window_icon.h"

template <typename T, typename T4>
InteractiveRenderer<T, T4>::InteractiveRenderer(dim3 screen, CommandBuffer* cb, char* title)
{
    com = commands{};
    window = makeWindow(title, screen.x, screen.y, 4, 6);
    setWindowIcon(window, cb != nullptr ? cb->log : nullptr);
    devlist = new DeviceList();
    com.selected_device = com.device_id = com.device_type = com.selected_colormap = 0;
    com.flow_change = false;
    interactive = new GUI<T, T4>(window, window, devlist, &com, cb);
}

template <typename T, typename T4>
InteractiveRenderer<T, T4>::~InteractiveRenderer()
{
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
    if (!glfwInit()) throw std::runtime_error("failed to init glfw");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, "org.lbm.solver");
    GLFWwindow* created = glfwCreateWindow(static_cast<int>(width), static_cast<int>(height), title, nullptr, nullptr);
    if (!created) throw std::runtime_error("failed to init glad");
    glfwMakeContextCurrent(created);
    if (!gladLoadGL(glfwGetProcAddress)) {
        glfwDestroyWindow(created);
        throw std::runtime_error("failed to init glad");
    }
    return created;
}

template class InteractiveRenderer<float, float4>;
template class InteractiveRenderer<double, double4>;
