#pragma once
// The renderer interface the run holds. The base does nothing in every
// operation and serves one-dimensional runs; `Renderer` (rendering/Renderer.h)
// owns a back-end derived from GenericRenderer.

#include <cstdint>
#include <cstdio>

#include "rendering/graphics_resources.h"

class CommandBuffer;
class GenericRenderer;

class RendererBase {
public:
    RendererBase() = default;
    RendererBase(const RendererBase&) = delete;
    RendererBase& operator=(const RendererBase&) = delete;

    virtual void renderToTexture() {}
    virtual void renderToScreen() {}
    virtual void _encode() {}
    virtual void _encode(unsigned char*) {}
    virtual void finalize() {}
    // The channel buffers the post-processor colours into; null without a back-end.
    virtual GraphicsResource3D* get_graphics_resource() { return nullptr; }
    virtual ~RendererBase() = default;
    // One frame.
    virtual void render() {}

    CommandBuffer* com = nullptr;       // not owned
    std::FILE* ffmpeg = nullptr;        // unused
    GenericRenderer* renderer = nullptr;  // the back-end; the run calls its finalize()
    std::uint8_t* image = nullptr;      // unused
};
