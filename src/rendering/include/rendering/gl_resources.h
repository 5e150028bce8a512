#pragma once
// Creation of the GL objects the GL back-ends share with CUDA: the channel
// buffers (shader-storage buffers registered with CUDA, mapped for CUDA on
// return), the screen quad and the screen texture. Each needs a current GL
// context with loaded entry points and raises std::runtime_error with a
// fixed text on failure.

#include <cstdint>

#include "rendering/graphics_resources.h"

// One screen-sized float buffer: "Creating OpenGL shader storage buffer
// failed" or "Registering OpenGL buffer with CUDA failed".
GraphicsResource makeGraphicsResource(dim3 screen_dim);
// r, g and b, in that order.
GraphicsResource3D makeGraphicsResource3D(dim3 screen_dim);
// An n x n vertex grid over [-0.5, 0.5]^2, triangulated and uploaded (n >= 2).
Vertices makeVertices(unsigned n);
// The vertex array and buffers of filled-in vertices: "runtime error".
void makeVertexBuffer(Vertices* vertices);
// The RGBA32F screen texture, also bound to image unit 0 for writing:
// "Texture generation failed".
std::uint32_t makeTexture(dim3 screen_size);
