/*
 * Picks the back-end named by the render configuration and drives its frame. Each render unmaps
 * the channel buffers from CUDA, runs the texture and screen passes, then maps them back so CUDA
 * can write the next frame.
 */
#include "rendering/Renderer.h"

#include <memory>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "config/CommandBuffer.h"
#include "config/RenderConfig.h"
#include "rendering/DirectRenderer.h"
#include "rendering/GenericRenderer.h"
#include "rendering/gl_backends.h"

Renderer::Renderer(dim3 screen_size, char* label1, char* label2, CommandBuffer* com_,
                   std::shared_ptr<spdlog::logger>& log)
{
    com = com_;
    // Held in a unique_ptr until construction ends, so a throw from _initHeadless or the GL set-up
    // deletes the back-end.
    std::unique_ptr<GenericRenderer> backend;
    switch (com->renderConfig->contextProvider) {
    case GLFW:
    case EGL:
        backend = makeGLBackend(com->renderConfig->contextProvider, screen_size, label1, label2, com, log);
        break;
    case DIRECT:
        backend = std::make_unique<DirectRenderer>(screen_size, label1, label2, com, log);
        backend->_initHeadless();
        log->info("Running headless context ");
        break;
    default:
        log->info("No Renderer selected. Program cannot proceed");
        log->flush();
        throw std::runtime_error("No Renderer selected. Program cannot proceed");
    }
    log->flush();
    // From here the raw pointer owns the back-end, and the destructor deletes it.
    renderer = backend.release();
}

Renderer::~Renderer()
{
    delete renderer;
}

GraphicsResource3D* Renderer::get_graphics_resource()
{
    return renderer != nullptr ? renderer->get_graphics_resources() : nullptr;
}

void Renderer::render()
{
    renderer->mapToOPENGL();
    renderer->renderToTexture();
    renderer->renderToScreen();
    renderer->mapToCUDA();
}
