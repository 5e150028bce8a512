#pragma once
// The icon of the solver's windows (the render window and the control
// window), decoded from a PNG file with stb_image.

#include <memory>
#include <string>

namespace spdlog {
class logger;
}
struct GLFWwindow;

// The icon file of this build.
const char* windowIconPath();

// Sets the image at `path` as the window's only icon. A file that is missing
// or cannot be decoded is logged as a warning (when a logger is given) and
// the window keeps no icon. Returns whether the icon was set.
bool setWindowIcon(GLFWwindow* window, const std::string& path, const std::shared_ptr<spdlog::logger>& log);
inline bool setWindowIcon(GLFWwindow* window, const std::shared_ptr<spdlog::logger>& log)
{
    return setWindowIcon(window, windowIconPath(), log);
}
