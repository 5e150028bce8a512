#include "runtime/render_objects.h"

#include <stdexcept>

std::unique_ptr<RendererBase> makeRenderer(dim3, CommandBuffer&, std::shared_ptr<spdlog::logger>&)
{
    throw std::runtime_error("two-dimensional rendering is not part of this build yet");
}

std::unique_ptr<PostprocessorBase> makePostprocessor(precisionMode, precisionMode, float*, const Dimensions&)
{
    throw std::runtime_error("two-dimensional post-processing is not part of this build yet");
}
