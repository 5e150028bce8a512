#pragma once
// The renderer and post-processor of a two-dimensional run.

#include <memory>

#include "config/solver_typedefs.h"
#include "rendering/PostprocessorBase.h"
#include "rendering/RendererBase.h"

class CommandBuffer;
namespace spdlog {
class logger;
}

// The renderer front with the back-end of the settings' context.
std::unique_ptr<RendererBase> makeRenderer(dim3 screen, CommandBuffer& command_buffer,
                                           std::shared_ptr<spdlog::logger>& log);
// Postprocessor<double, double4> for compute float_64 with storage
// double64_4_32a, Postprocessor<float, float4> for float_32 with float32_4,
// coloured by the run's colour table; null for any other pair.
std::unique_ptr<PostprocessorBase> makePostprocessor(precisionMode compute, precisionMode storage, float* resource,
                                                     const Dimensions& dims);
