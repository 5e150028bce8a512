#pragma once
// The records of the GPU objects that CUDA and OpenGL share: one shared float
// buffer per colour channel, the screen quad and the screen texture. The
// records hold plain names and pointers; the functions that create the GL
// objects live in the GL rendering library (rendering/gl_resources.h).

#include <cstdint>
#include <memory>

#include "platform/device.h"

// One GL shader-storage buffer registered with CUDA.
struct GraphicsResource {
    cudaGraphicsResource* cudaResource = nullptr;
    std::uint32_t* shaderStorageBuffer = nullptr;  // heap cell holding the GL buffer name
    float* buffer = nullptr;                       // device pointer while mapped for CUDA
    std::uint64_t sizeInBytes = 0;
};

// The red, green and blue channel buffers. The red buffer is also the field
// raster the post-processing kernels write.
struct GraphicsResource3D {
    GraphicsResource r;
    GraphicsResource g;
    GraphicsResource b;
};

// A triangulated grid uploaded to GL: three floats per vertex, three indices per triangle.
struct Vertices {
    float* vertices = nullptr;
    std::uint32_t* indices = nullptr;
    std::uint32_t VAO = 0;
    std::uint32_t VBO = 0;
    std::uint32_t EBO = 0;
    std::uint32_t v_size = 0;  // bytes
    std::uint32_t i_size = 0;  // bytes
};

struct Texture {
    std::uint32_t texture = 0;
};
