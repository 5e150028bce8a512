/*
 * Sets up a headless OpenGL 4.3 core context through EGL, drawing into an off-screen pbuffer the
 * size of the screen. The device is picked from the enumerated EGL devices, and under the CUDA
 * backend it must expose the CUDA device extension. The constructor's order matters: client-level
 * entry points, then the device display, the display-level entry points, the API binding, the
 * config, the surface and the context; GL functions load only once that context is current. Both
 * drawing methods hand the renderer to gl_passes.
 */
#include "rendering/EGLRenderer.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include "gl_passes.h"

EGLRenderer::EGLRenderer(dim3 screen_size_, char*, char*, CommandBuffer* com_, std::shared_ptr<spdlog::logger>& log_)
    : GenericRenderer(screen_size_, com_, log_)
{
    display = _get_nvidia_display();
    if (display == EGL_NO_DISPLAY) throw std::runtime_error("EGL: no display");
    if (!eglInitialize(display, nullptr, nullptr)) throw std::runtime_error("EGL: initialize failed");
    // Display-level entry points, now that the display's version is known.
    gladLoaderLoadEGL(display);
    // Binds desktop OpenGL rather than OpenGL ES, which the EGL_OPENGL_BIT config and the
    // core-profile context below require.
    eglBindAPI(EGL_OPENGL_API);

    // Eight bits a channel: the first configuration would otherwise be allowed
    // to band the colour table into 5- or 6-bit steps.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Only one config is asked for, so a count below one means no config matched.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        throw std::runtime_error("EGL: no matching config");

    const EGLint surfaceAttributes[] = {EGL_WIDTH, static_cast<EGLint>(screen_size_.x), EGL_HEIGHT,
                                        static_cast<EGLint>(screen_size_.y), EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) throw std::runtime_error("EGL: pbuffer surface creation failed");

    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) throw std::runtime_error("EGL: context creation failed");
    if (!eglMakeCurrent(display, surface, surface, context)) throw std::runtime_error("EGL: make current failed");
    // GL function pointers are resolved through EGL and only work with a context current.
    if (gladLoadGL(reinterpret_cast<GLADloadfunc>(glad_eglGetProcAddress)) == 0)
        throw std::runtime_error("EGL: glad load failed");
}

EGLDisplay EGLRenderer::_get_nvidia_display()
{
    // Client-level entry points, the device extensions among them.
    gladLoaderLoadEGL(EGL_NO_DISPLAY);
    EGLint count = 0;
    std::vector<EGLDeviceEXT> devices;
    // Without the device extensions the count stays 0, no device is tried, and the lookup throws.
    if (glad_eglQueryDevicesEXT != nullptr && glad_eglGetPlatformDisplayEXT != nullptr &&
        glad_eglQueryDeviceStringEXT != nullptr) {
        // The first call only counts the devices, the second fills them; the vector is then cut to
        // the number actually returned.
        eglQueryDevicesEXT(0, nullptr, &count);
        devices.resize(count > 0 ? count : 0);
        if (count > 0) eglQueryDevicesEXT(count, devices.data(), &count);
        devices.resize(count > 0 ? count : 0);
    }
    log->info("Found {} EGL devices", count);

    EGLDisplay chosen = EGL_NO_DISPLAY;
    // The loop stops at the first device that qualifies and initialises.
    for (size_t i = 0; i < devices.size() && chosen == EGL_NO_DISPLAY; ++i) {
        const char* extensions = eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS);
        log->info("Device extensions: {}", extensions != nullptr ? extensions : "null");
#if defined(SOLVER_BACKEND_CUDA)
        const bool qualifies = extensions != nullptr && std::string(extensions).find("EGL_NV_device_cuda") != std::string::npos;
#else
        // The CPU device layer has no CUDA device to match: any device that initialises serves.
        const bool qualifies = true;
#endif
        if (!qualifies) continue;
        EGLDisplay candidate = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        // A qualifying device whose display fails to initialise is skipped, and the next one is
        // tried.
        if (candidate != EGL_NO_DISPLAY && eglInitialize(candidate, nullptr, nullptr)) {
            chosen = candidate;
#if !defined(SOLVER_BACKEND_CUDA)
            log->info("Taking EGL device {} of {}", i, devices.size());
#endif
        }
    }
#if defined(SOLVER_BACKEND_CUDA)
    if (chosen == EGL_NO_DISPLAY) throw std::runtime_error("No NVIDIA EGL device found");
#else
    if (chosen == EGL_NO_DISPLAY) throw std::runtime_error("No EGL device found");
#endif
    const char* vendor = eglQueryString(chosen, EGL_VENDOR);
    log->info("Vendor: {}", vendor != nullptr ? vendor : "null");
    return chosen;
}

void EGLRenderer::renderToTexture()
{
    gl_passes::packChannels(*this);
}

void EGLRenderer::renderToScreen()
{
    gl_passes::drawQuad(*this);
    // Blocks until every queued GL command has completed, so the frame is finished when this
    // returns.
    glFinish();
}
