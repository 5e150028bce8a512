/*
 * Builds the error messages for a failed GLFW start and for a failed OpenGL loader start. Both
 * messages append GLFW's last error description when there is one.
 */
#include "rendering/glfw_failure.h"

#include <cstdlib>

#include <GLFW/glfw3.h>
#include <fmt/format.h>

namespace {

// ": <GLFW's description of its last error>", or "" when it has none.
std::string glfwReason()
{
    const char* description = nullptr;
    // glfwGetError also clears the error it returns. A null or empty description adds nothing to
    // the message.
    if (glfwGetError(&description) == GLFW_NO_ERROR || description == nullptr || *description == '\0') return "";
    return std::string(": ") + description;
}

}  // namespace

std::string glfwInitFailure()
{
    // An empty DISPLAY is reported as unset: DISPLAY="" gives "DISPLAY is not set".
    const char* display = std::getenv("DISPLAY");
    return fmt::format("failed to init glfw{}; the window needs an X server: check that DISPLAY names one that runs "
                       "({})",
                       glfwReason(),
                       display != nullptr && *display != '\0' ? fmt::format("DISPLAY is \"{}\"", display)
                                                               : std::string("DISPLAY is not set"));
}

std::string glContextFailure()
{
    return fmt::format("failed to init glad{}; the window needs an OpenGL 4.6 core context: check the graphics "
                       "driver, and on Mesa set MESA_GL_VERSION_OVERRIDE=4.6 (and MESA_GLSL_VERSION_OVERRIDE=460)",
                       glfwReason());
}
