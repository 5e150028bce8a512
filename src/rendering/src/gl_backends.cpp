/*
 * Builds the GLFW or EGL back-end and logs the vendor, renderer and version strings of the context
 * it leaves current. It then runs the GL set-up steps in order: resources, shaders, texture. The
 * shader step sets uniforms on the compute program, and the texture step binds image unit 0 for
 * the compute pass.
 */
#include "rendering/gl_backends.h"

#include <string>

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include "rendering/EGLRenderer.h"
#include "rendering/GLFWRenderer.h"

namespace {

std::string glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    // A null result from glGetString becomes an empty string, which then also triggers the vendor
    // warning.
    return text != nullptr ? text : "";
}

}  // namespace

std::unique_ptr<GenericRenderer> makeGLBackend(renderProvider provider, dim3 screen_size, char* label1, char* label2,
                                               CommandBuffer* com, std::shared_ptr<spdlog::logger>& log)
{
    std::unique_ptr<GenericRenderer> backend;
    if (provider == GLFW) {
        backend = std::make_unique<GLFWRenderer>(screen_size, label1, label2, com, log);
        log->info("Running OpenGL (GLFW Context): ");
    } else {
        backend = std::make_unique<EGLRenderer>(screen_size, label1, label2, com, log);
        log->info("Running OpenGL (EGL Context) : ");
    }
    const std::string vendor = glString(GL_VENDOR);
    // This is a substring match: any vendor text containing NVIDIA passes.
    if (vendor.find("NVIDIA") == std::string::npos)
        log->warn("Non NVIDIA context; Interoperability may fail. Force OpenGL to use NVIDIA by  setting "
                  "__NV_PRIME_RENDER_OFFLOAD=1;__GLX_VENDOR_LIBRARY_NAME=nvidia ENV variables.");
    log->info("{}", vendor);
    log->info("{}", glString(GL_RENDERER));
    log->info("{}", glString(GL_VERSION));
    backend->_initResources();
    backend->_initShaders();
    backend->_initTexture();
    return backend;
}
