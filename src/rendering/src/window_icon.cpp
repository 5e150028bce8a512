/*
 * Loads a PNG through stb_image and sets it as a GLFW window's icon. On a null window or an
 * unreadable file it returns false.
 */
#include "rendering/window_icon.h"

#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

const char* windowIconPath() { return SOLVER_WINDOW_ICON_PATH; }

bool setWindowIcon(GLFWwindow* window, const std::string& path, const std::shared_ptr<spdlog::logger>& log)
{
    if (window == nullptr) return false;
    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels gives RGBA pixels, the format GLFWimage takes, whatever the file
    // holds.
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        if (log) log->warn("The window icon {} could not be read ({}); the window has no icon", path,
                           stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unknown reason");
        return false;
    }
    const GLFWimage icon{width, height, pixels};
    glfwSetWindowIcon(window, 1, &icon);
    // GLFW copies the pixels, so they can be freed at once.
    stbi_image_free(pixels);
    return true;
}
