#include "runtime/interactive_provider.h"

#include <stdexcept>

std::unique_ptr<InteractiveRendererBase> makeInteractiveProvider(precisionMode storage, dim3, CommandBuffer&,
                                                                 const char*)
{
    if (storage != float32_4 && storage != double64_4_32a) return nullptr;
    throw std::runtime_error(
        "the interactive window (context GLFW) is not part of this build; set runtime.rendering.renderer to "
        "direct or egl");
}
