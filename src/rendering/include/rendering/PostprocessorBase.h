#pragma once
// The post-processor interface: turns the lattice state into colours once per
// rendered frame. Every operation of the base does nothing; it serves
// one-dimensional runs.

#include <limits>

#include <imgui.h>

#include "rendering/graphics_resources.h"

class CommandBuffer;

class PostprocessorBase {
public:
    PostprocessorBase() = default;
    PostprocessorBase(const PostprocessorBase&) = delete;
    PostprocessorBase& operator=(const PostprocessorBase&) = delete;

    // One frame: field kernel, optional colour limits, colouring.
    virtual void applyColormap(CommandBuffer* com, bool autoSet) {}
    // The picking form: as above, and returns the raw field value at the
    // cursor position (mx, my), normalised to the screen. The base returns NaN.
    virtual float applyColormap(CommandBuffer* com, double mx, double my, bool autoSet)
    {
        return std::numeric_limits<float>::quiet_NaN();
    }
    // applyColormap(com, com->autoset).
    virtual void postprocess(CommandBuffer* com) {}
    // Copies `size` host entries into the device colour table.
    virtual void bind_colormap(ImVec4* hostCmap, int size) {}
    // Binds the renderer's channel buffers (null for a run without them).
    virtual void bing_graphics_resource(GraphicsResource3D* rgbMap) {}
    virtual ~PostprocessorBase() = default;
};
