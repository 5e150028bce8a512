// The CPU device layer's registration of GL buffers for graphics interop.

#include "platform/gl_interop.h"

#include <cstdint>

namespace {

void uploadToBuffer(void* context, const void* data, size_t bytes)
{
    const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(context));
    // The copy-write target leaves the buffer bindings of the renderer alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

}  // namespace

cudaError_t cudaGraphicsGLRegisterBuffer(cudaGraphicsResource** resource, GLuint buffer, unsigned int)
{
    if (resource == nullptr) {
        platform::cpu::set_last_error(cudaErrorInvalidValue);
        return cudaErrorInvalidValue;
    }
    // Without loaded GL entry points there is no buffer to register.
    if (glad_glBindBuffer == nullptr || glad_glGetBufferParameteriv == nullptr || glad_glBufferSubData == nullptr ||
        glad_glIsBuffer == nullptr || !glIsBuffer(buffer)) {
        platform::cpu::set_last_error(cudaErrorInvalidResourceHandle);
        return cudaErrorInvalidResourceHandle;
    }
    GLint size = 0;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glGetBufferParameteriv(GL_COPY_WRITE_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR || size < 0) {
        platform::cpu::set_last_error(cudaErrorInvalidResourceHandle);
        return cudaErrorInvalidResourceHandle;
    }
    return platform::cpu::register_graphics_buffer(resource, static_cast<size_t>(size), uploadToBuffer,
                                                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(buffer)));
}
