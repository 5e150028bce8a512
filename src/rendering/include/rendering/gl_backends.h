#pragma once
// The GL back-ends of the renderer front, made and set up in one step: the
// context is made current by the back-end's constructor, then the vendor is
// checked and logged and the GL set-up steps run in order.

#include <memory>

#include "config/solver_typedefs.h"
#include "rendering/GenericRenderer.h"

std::unique_ptr<GenericRenderer> makeGLBackend(renderProvider provider, dim3 screen_size, char* label1, char* label2,
                                               CommandBuffer* com, std::shared_ptr<spdlog::logger>& log);
