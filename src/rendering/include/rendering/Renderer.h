#pragma once
// The renderer of a two-dimensional run: owns one back-end chosen by the
// settings' render provider (GLFW window, headless EGL, direct encoder
// output) and draws one frame per render(). Defined in solver::rendering_gl.

#include <memory>

#include "rendering/RendererBase.h"
#include "platform/device.h"

namespace spdlog {
class logger;
}

class Renderer : public RendererBase {
public:
    // Builds the back-end for com->renderConfig->contextProvider and runs its
    // set-up steps. Back-end errors propagate; an unknown provider raises
    // "No Renderer selected. Program cannot proceed".
    Renderer(dim3 screen_size, char* label1, char* label2, CommandBuffer* com, std::shared_ptr<spdlog::logger>& log);
    // Releases the back-end object (its windows and GL objects stay).
    ~Renderer() override;

    void finalize() override {}
    GraphicsResource3D* get_graphics_resource() override;
    // mapToOPENGL, renderToTexture, renderToScreen, mapToCUDA on the back-end.
    void render() override;
};
