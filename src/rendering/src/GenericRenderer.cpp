// The back-end base: construction, the headless raster and the per-frame
// moves of the channel buffers between CUDA and OpenGL. The GL set-up steps
// are in GenericRenderer_gl.cpp (solver::rendering_gl).

#include "rendering/GenericRenderer.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "config/CommandBuffer.h"
#include "config/RenderConfig.h"
#include "rendering/Shader.h"
#include "rendering/render_setup.h"

// The launch grid uses 16 x 16 threads per block over screen_size; the GL compute pass dispatches
// the same block counts.
GenericRenderer::GenericRenderer(dim3 screen_size_, CommandBuffer* com_, std::shared_ptr<spdlog::logger>& log_)
    : com(com_),
      screen_size(screen_size_),
      log(log_),
      screenLaunchParams(getLaunchConfig(screen_size_, dim3(16, 16, 1)))
{
}

GenericRenderer::~GenericRenderer()
{
    // This can run after a back-end destructor has already called releaseInterop: each handle is
    // nulled once unregistered, so a second call unregisters nothing.
    releaseInterop();
    // The vertex arrays come from malloc in makeVertices; free does nothing on null if they were
    // never made.
    std::free(vertices.vertices);
    std::free(vertices.indices);
    delete rgbMap.r.shaderStorageBuffer;
    delete rgbMap.g.shaderStorageBuffer;
    delete rgbMap.b.shaderStorageBuffer;
    delete render_shaders;
    delete compute_shaders;
    // The shared state may be gone already: it is not touched here.
    cudaFree(dev_r);
}

void GenericRenderer::releaseInterop()
{
    for (GraphicsResource* channel : {&rgbMap.r, &rgbMap.g, &rgbMap.b}) {
        if (channel->cudaResource != nullptr) cudaGraphicsUnregisterResource(channel->cudaResource);
        channel->cudaResource = nullptr;
    }
}

void GenericRenderer::_initHeadless()
{
    render_setup::step(log, "Headless Texture initialization failed : {}", [&] {
        log->info("Initializing Headless Texture.....");
        // The raster is sized by the configured window_size, not screen_size. For example, 1024 x
        // 768 gives 786432 floats, or 3145728 bytes, with the product computed in size_t.
        const dim3 window = com->renderConfig->window_size;
        if (cudaMalloc(reinterpret_cast<void**>(&dev_r), sizeof(float) * static_cast<size_t>(window.x) * window.y) !=
            cudaSuccess) {
            // Reads and clears the pending error, so later per-frame error checks do not see this
            // allocation failure.
            const cudaError_t error = cudaGetLastError();
            dev_r = nullptr;
            throw std::runtime_error(cudaGetErrorString(error));
        }
        // The raster starts at zero, and com->dev_r points the rest of the program at it.
        cudaMemset(dev_r, 0, sizeof(float) * static_cast<size_t>(window.x) * window.y);
        com->dev_r = dev_r;
        log->info("Success");
    });
}

float* GenericRenderer::_mapColor(GraphicsResource* r)
{
    cudaError_t status = cudaGraphicsMapResources(1, &r->cudaResource, 0);
    if (status != cudaSuccess) throw std::runtime_error(cudaGetErrorString(status));
    void* pointer = nullptr;
    size_t size = 0;
    status = cudaGraphicsResourceGetMappedPointer(&pointer, &size, r->cudaResource);
    if (status != cudaSuccess) throw std::runtime_error(cudaGetErrorString(status));
    // A successful call that yields no pointer is still treated as a failure.
    if (pointer == nullptr) throw std::runtime_error(cudaGetErrorString(cudaErrorUnknown));
    // The pointer and size are stored in the resource, where mapToCUDA reads the red one.
    r->buffer = static_cast<float*>(pointer);
    r->sizeInBytes = size;
    return r->buffer;
}

void GenericRenderer::_umapColor(GraphicsResource* r)
{
    const cudaError_t status = cudaGraphicsUnmapResources(1, &r->cudaResource, 0);
    if (status != cudaSuccess) throw std::runtime_error(cudaGetErrorString(status));
}

void GenericRenderer::mapToCUDA()
{
    render_setup::interop(log, [&] {
        _mapColor(&rgbMap.r);
        _mapColor(&rgbMap.g);
        _mapColor(&rgbMap.b);
        // The red buffer is the post-processing raster; a re-map may move it.
        com->dev_r = rgbMap.r.buffer;
    });
}

void GenericRenderer::mapToOPENGL()
{
    render_setup::interop(log, [&] {
        _umapColor(&rgbMap.r);
        _umapColor(&rgbMap.g);
        _umapColor(&rgbMap.b);
    });
}
