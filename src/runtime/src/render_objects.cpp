/*
 * Factories for the 2-D renderer and for a post-processor whose number types follow the precision
 * modes.
 */
#include "runtime/render_objects.h"

#include "rendering/Colormaps.h"
#include "rendering/Postprocessor.h"
#include "rendering/Renderer.h"

std::unique_ptr<RendererBase> makeRenderer(dim3 screen, CommandBuffer& command_buffer,
                                           std::shared_ptr<spdlog::logger>& log)
{
    // Local arrays: Renderer gets pointers to them that are valid only during this call.
    char screen_name[] = "main";
    char second_name[] = "etc";
    return std::make_unique<Renderer>(screen, screen_name, second_name, &command_buffer, log);
}

std::unique_ptr<PostprocessorBase> makePostprocessor(precisionMode compute, precisionMode storage, float* resource,
                                                     const Dimensions& dims)
{
    // Both post-processors colour with the same colormap entry, kRunColormap, which holds
    // kColormapEntries colours.
    ImVec4* table = colormaps[kRunColormap];
    if (compute == float_64 && storage == double64_4_32a) {
        return std::make_unique<Postprocessor<double, double4>>(table, resource, dims, kColormapEntries);
    }
    if (compute == float_32 && storage == float32_4) {
        return std::make_unique<Postprocessor<float, float4>>(table, resource, dims, kColormapEntries);
    }
    // Any other pair of compute and storage modes gives null.
    return nullptr;
}
