#include "interactive/InteractiveRenderer.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include <stdexcept>

#include "devices/DeviceList.h"

namespace {

// The window icon; a missing file leaves the window without one.
void set_icon(GLFWwindow* window)
{
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(SOLVER_UI_ICON_PATH, &width, &height, &channels, 4);
    if (!pixels) return;
    GLFWimage icon{width, height, pixels};
    glfwSetWindowIcon(window, 1, &icon);
    stbi_image_free(pixels);
}

}  // namespace

template <typename T, typename T4>
InteractiveRenderer<T, T4>::InteractiveRenderer(dim3 screen, CommandBuffer* cb, char* title)
{
    com = commands{};
    window = makeWindow(title, screen.x, screen.y, 4, 6);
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
GLFWwindow* InteractiveRenderer<T, T4>::makeWindow(char* title, unsigned width, unsigned height, int major, int minor)
{
    if (!glfwInit()) throw std::runtime_error("failed to init glfw");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, "org.lbm.solver");
    GLFWwindow* created = glfwCreateWindow(static_cast<int>(width), static_cast<int>(height), title, nullptr, nullptr);
    if (!created) throw std::runtime_error("failed to init glad");
    set_icon(created);
    glfwMakeContextCurrent(created);
    if (!gladLoadGL(glfwGetProcAddress)) {
        glfwDestroyWindow(created);
        throw std::runtime_error("failed to init glad");
    }
    return created;
}

template class InteractiveRenderer<float, float4>;
template class InteractiveRenderer<double, double4>;
