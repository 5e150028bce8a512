#pragma once
// The interactive user interface (a GLFW window) for a storage precision.

#include <memory>

#include "config/solver_typedefs.h"
#include "rendering/InteractiveRendererBase.h"

class CommandBuffer;

// The window for storage float32_4 or double64_4_32a; null for any other
// storage (no solver serves it either). Raises when the window cannot be made.
std::unique_ptr<InteractiveRendererBase> makeInteractiveProvider(precisionMode storage, dim3 window,
                                                                 CommandBuffer& command_buffer, const char* title);
