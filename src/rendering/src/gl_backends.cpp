#include "rendering/gl_backends.h"

#include <stdexcept>

std::unique_ptr<GenericRenderer> makeGLBackend(renderProvider provider, dim3, char*, char*, CommandBuffer*,
                                               std::shared_ptr<spdlog::logger>&)
{
    throw std::runtime_error(provider == GLFW ? "The GLFW renderer is not built yet"
                                              : "The EGL renderer is not built yet");
}
