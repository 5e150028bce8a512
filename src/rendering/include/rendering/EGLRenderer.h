#pragma once
// The headless GL back-end: an OpenGL 4.3 core context on an EGL pixel
// buffer of the screen's size, on a device found through the EGL device
// extensions. Nothing is displayed or read back.

#include <glad/egl.h>

#include "rendering/GenericRenderer.h"

class EGLRenderer : public GenericRenderer {
public:
    // Raises the failing step's text ("EGL: ..."); the labels are not used.
    EGLRenderer(dim3 screen_size, char* label1, char* label2, CommandBuffer* com,
                std::shared_ptr<spdlog::logger>& log);

    // The initialised display of the first device that qualifies: with the
    // CUDA runtime one with "EGL_NV_device_cuda" ("No NVIDIA EGL device
    // found" otherwise); on the CPU device layer, the first that initialises.
    EGLDisplay _get_nvidia_display();

    void renderToTexture() override;
    void renderToScreen() override;
    void finalize() override {}

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};
