/*
 * Creates the GL objects the renderer works with: channel buffers shared with CUDA, a vertex grid
 * for the screen quad, and the float texture the compute pass writes into. A channel buffer is a
 * shader storage buffer holding one float per pixel. It is registered with CUDA and left mapped,
 * so its device pointer is usable at once; rendering later unmaps and remaps it on every frame.
 * The buffer, vertex and texture makers check glGetError at the end and throw if any GL error is
 * pending.
 */
#include "rendering/gl_resources.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/gl_interop.h"

GraphicsResource makeGraphicsResource(dim3 screen_dim)
{
    GraphicsResource resource;
    // The buffer name lives on the heap and is owned by the GraphicsResource; the renderer's
    // destructor deletes it.
    auto* name = new std::uint32_t(0);
    glGenBuffers(1, name);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, *name);
    const std::uint32_t pixels = screen_dim.x * screen_dim.y;
    // 4 bytes per pixel, one float each: 800 x 600 is 480000 pixels, or 1920000 bytes.
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(pixels) * 4, nullptr, GL_DYNAMIC_COPY);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    resource.shaderStorageBuffer = name;
    if (glGetError() != GL_NO_ERROR) throw std::runtime_error("Creating OpenGL shader storage buffer failed");

    // WriteDiscard tells CUDA it will not read the buffer's old contents and will overwrite all of
    // it while mapped.
    if (cudaGraphicsGLRegisterBuffer(&resource.cudaResource, *name, cudaGraphicsRegisterFlagsWriteDiscard) !=
            cudaSuccess ||
        cudaGraphicsMapResources(1, &resource.cudaResource, 0) != cudaSuccess)
        throw std::runtime_error("Registering OpenGL buffer with CUDA failed");
    void* pointer = nullptr;
    size_t size = 0;
    cudaGraphicsResourceGetMappedPointer(&pointer, &size, resource.cudaResource);
    resource.buffer = static_cast<float*>(pointer);
    resource.sizeInBytes = size;
    return resource;
}

GraphicsResource3D makeGraphicsResource3D(dim3 screen_dim)
{
    GraphicsResource3D map;
    map.r = makeGraphicsResource(screen_dim);
    map.g = makeGraphicsResource(screen_dim);
    map.b = makeGraphicsResource(screen_dim);
    return map;
}

Vertices makeVertices(unsigned n)
{
    if (n < 2) throw std::invalid_argument("makeVertices: a grid needs at least 2 x 2 vertices");
    Vertices v;
    // Sizes are in bytes: 3 floats of 4 bytes per vertex, and 6 indices of 4 bytes per grid cell.
    // For n = 2 that is 48 and 24 bytes.
    v.v_size = 12 * n * n;
    v.i_size = 24 * (n - 1) * (n - 1);
    v.vertices = static_cast<float*>(std::malloc(v.v_size));
    v.indices = static_cast<std::uint32_t*>(std::malloc(v.i_size));
    if (v.vertices == nullptr || v.indices == nullptr) {
        std::free(v.vertices);
        std::free(v.indices);
        throw std::bad_alloc();
    }
    // Vertices span -0.5 to 0.5 in x and y in steps of d. For n = 2 they are (-0.5,-0.5),
    // (0.5,-0.5), (-0.5,0.5) and (0.5,0.5).
    const float d = 1.0f / static_cast<float>(n - 1);
    float* p = v.vertices;
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            *p++ = static_cast<float>(i) * d - 0.5f;
            *p++ = static_cast<float>(j) * d - 0.5f;
            *p++ = 0.0f;
        }
    std::uint32_t* k = v.indices;
    for (unsigned j = 0; j + 1 < n; ++j)
        for (unsigned i = 0; i + 1 < n; ++i) {
            const std::uint32_t a = i + n * j;
            // Each cell gives two triangles that share the diagonal from a to c. For n = 2 the
            // indices are 0, 1, 3 and 0, 2, 3, the six that drawQuad draws.
            const std::uint32_t c = a + n + 1;
            *k++ = a;
            *k++ = a + 1;
            *k++ = c;
            *k++ = a;
            *k++ = a + n;
            *k++ = c;
        }
    makeVertexBuffer(&v);
    return v;
}

void makeVertexBuffer(Vertices* v)
{
    glGenVertexArrays(1, &v->VAO);
    glGenBuffers(1, &v->VBO);
    glGenBuffers(1, &v->EBO);
    glBindVertexArray(v->VAO);
    glBindBuffer(GL_ARRAY_BUFFER, v->VBO);
    glBufferData(GL_ARRAY_BUFFER, v->v_size, v->vertices, GL_STATIC_DRAW);
    // The element buffer binding is recorded in the bound VAO, and it is not unbound before the
    // VAO is, so the VAO keeps it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, v->EBO);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, v->i_size, v->indices, GL_STATIC_DRAW);
    // Attribute 0 reads three floats per vertex, 12 bytes apart, starting at offset 0.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    if (glGetError() != GL_NO_ERROR) throw std::runtime_error("runtime error");
}

std::uint32_t makeTexture(dim3 screen_size)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With clamp to border, samples outside the texture do not wrap around.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, static_cast<GLsizei>(screen_size.x),
                 static_cast<GLsizei>(screen_size.y), 0, GL_RGBA, GL_FLOAT, nullptr);
    // Image unit 0 gets the texture write-only; the compute pass packs the channels into it there.
    glBindImageTexture(0, texture, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) throw std::runtime_error("Texture generation failed");
    return texture;
}
