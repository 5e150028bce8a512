#pragma once
// The post-processor of two-dimensional runs: once per frame it samples the
// selected field onto the screen raster (CommandBuffer::dev_r), finds the
// colour limits when autoset is on, and colours the raster through its device
// copy of a colour table, into the renderer's channel buffers or, for the
// direct renderer, into the RGB8 frame (CommandBuffer::texture).
// Instantiated for <float, float4> and <double, double4>, the lattice's
// storage precision.

#include <utility>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"
#include "rendering/PostprocessorBase.h"

// Colour limits of n device floats, by passes of limits_kernel with 100 values
// per thread: (maximum, smallest non-zero value); NaN for either when the
// raster holds no such number. n < 1 gives (NaN, NaN) without a launch.
std::pair<float, float> data_limits(float* data, int n);

template <class T, class T4>
class Postprocessor : public PostprocessorBase {
public:
    // Copies `size` entries of `hostCmap` to the device. `resource` is kept in
    // dev_r_ptr and not used. Throws std::runtime_error when the table cannot
    // be placed on the device.
    Postprocessor(ImVec4* hostCmap, float* resource, Dimensions dim, int size);
    // The same, bound to `resource` from the start.
    Postprocessor(ImVec4* hostCmap, GraphicsResource3D* resource, Dimensions dim, int size);
    ~Postprocessor() override;

    // One frame. CUDA errors found before the field kernel, after it or after
    // colouring set com->end and print "Cuda Error detected : <text>".
    void applyColormap(CommandBuffer* com, bool autoSet) override;
    // The picking form; raises "preproc failure" / "postproc failure".
    float applyColormap(CommandBuffer* com, double mx, double my, bool autoSet) override;
    void postprocess(CommandBuffer* com) override;
    // `size` must not exceed the entry count given at construction.
    void bind_colormap(ImVec4* hostCmap, int size) override;
    void bing_graphics_resource(GraphicsResource3D* rgbMap) override;

    GraphicsResource3D* rgbMap = nullptr;  // not owned
    float* dev_r_ptr = nullptr;            // unused
    LaunchConfig screenLaunchParams;
    Dimensions dim;
    ImVec4* device_cmap = nullptr;

private:
    void fieldKernel(CommandBuffer* com, int field, int gradientPlane);
    void colour(CommandBuffer* com);
    int cmapEntries = 0;
};
