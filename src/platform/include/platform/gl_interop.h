#pragma once
// CUDA-OpenGL buffer interop: cudaGraphicsGLRegisterBuffer from the CUDA
// runtime, or the CPU device layer's form, which keeps a host shadow of the
// GL buffer (mapping hands out the shadow, unmapping uploads it with
// glBufferSubData). Both need the GL entry points of the current context
// loaded (glad) and run on the thread whose context is current.
// Link solver::platform_gl.

#include <glad/gl.h>

#include "platform/device.h"

#if defined(SOLVER_BACKEND_CUDA)
#  include <cuda_gl_interop.h>
#else
cudaError_t cudaGraphicsGLRegisterBuffer(cudaGraphicsResource** resource, GLuint buffer, unsigned int flags);
#endif
