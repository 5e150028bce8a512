#pragma once
// The common base of the renderer back-ends (GLFW window, headless EGL
// context, direct encoder output). It holds the GL and CUDA objects the GL
// back-ends share and moves the three channel buffers between CUDA and
// OpenGL around every frame.
//
// The header needs no GL: the GL set-up steps (_initResources, _initShaders,
// _initTexture) are defined in the GL rendering library (solver::rendering_gl),
// everything else in solver::rendering, so the direct back-end builds and
// runs without a window system.

#include <memory>

#include "config/LaunchConfig.h"
#include "rendering/graphics_resources.h"

namespace spdlog {
class logger;
}
class CommandBuffer;
class Shader;
struct GLFWwindow;

class GenericRenderer {
public:
    GenericRenderer(dim3 screen_size, CommandBuffer* com, std::shared_ptr<spdlog::logger>& log);
    GenericRenderer(const GenericRenderer&) = delete;
    GenericRenderer& operator=(const GenericRenderer&) = delete;
    // Releases the CUDA registrations of the channel buffers and frees the host
    // vertex arrays, the buffer-name cells, the two programs' records and the
    // headless raster. GL objects and windows are left to the
    // process end.
    virtual ~GenericRenderer();

    // GL set-up, in this order (GL back-ends only). Each logs its own failure
    // and raises "Render pipeline failure; check logs: <the logged line>".
    void _initResources();
    void _initShaders();
    void _initTexture();
    // Set-up of the direct back-end: the float raster of the render window.
    void _initHeadless();

    GraphicsResource3D* get_graphics_resources() { return &rgbMap; }

    // Channel buffers to CUDA (map, re-read each device pointer) or to OpenGL
    // (unmap). Failures are logged and raise "Cuda - Opengl interop failure; check logs".
    virtual void mapToCUDA();
    virtual void mapToOPENGL();
    virtual void renderToTexture() = 0;
    virtual void renderToScreen() = 0;
    virtual void finalize() = 0;
    // Whether every file the back-end writes has shown that it is being
    // written, so that the run may commit its outputs (config/OutputStaging.h).
    // A window writes none.
    virtual bool outputsShown() { return true; }

    // Maps one buffer and returns its device pointer; unmaps one buffer.
    // Both raise the runtime's error text on failure.
    float* _mapColor(GraphicsResource* r);
    void _umapColor(GraphicsResource* r);

    // Drops the CUDA registrations of the channel buffers (once; later calls do
    // nothing). The GL back-ends call it while their context is still current,
    // before they let go of the context.
    void releaseInterop();

    CommandBuffer* com = nullptr;
    GLFWwindow* main = nullptr;
    GLFWwindow* control = nullptr;
    dim3 screen_size;
    Vertices vertices;
    Texture texture;
    std::shared_ptr<spdlog::logger> log;
    Shader* render_shaders = nullptr;   // owned
    Shader* compute_shaders = nullptr;  // owned
    LaunchConfig screenLaunchParams;
    double mx = 0.0;
    double my = 0.0;
    float value = 0.0f;
    bool mouse_on_window = false;
    float* dev_r = nullptr;  // raster of the direct back-end (device)
    GraphicsResource3D rgbMap;
};
