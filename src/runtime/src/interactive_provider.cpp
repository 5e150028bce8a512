/*
 * Picks the interactive renderer for a window from the storage precision: float32_4 gets the float
 * form, double64_4_32a the double form, and any other mode gets null.
 */
#include "runtime/interactive_provider.h"

#include <string>
#include <vector>

#include "interactive/InteractiveRenderer.h"

std::unique_ptr<InteractiveRendererBase> makeInteractiveProvider(precisionMode storage, dim3 window,
                                                                 CommandBuffer& command_buffer, const char* title)
{
    // A writable copy of the title, NUL included; it lives only until this function returns.
    std::vector<char> name(title, title + std::char_traits<char>::length(title) + 1);
    if (storage == float32_4) {
        return std::make_unique<InteractiveRenderer<float, float4>>(window, &command_buffer, name.data());
    }
    if (storage == double64_4_32a) {
        return std::make_unique<InteractiveRenderer<double, double4>>(window, &command_buffer, name.data());
    }
    return nullptr;
}
