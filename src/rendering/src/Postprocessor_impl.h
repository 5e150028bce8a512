/*
 * Turns the solver's field data into screen colours on the device. fieldKernel fills the float
 * raster com->dev_r with the selected field, data_limits can reset the colour range from that
 * raster, and colour maps the raster through the device colour table. The output goes either into
 * the direct-mode texture or into the three bound channel buffers. The constructors copy the host
 * colour table to the device and record its entry count, which caps later bind_colormap calls. Of
 * the two applyColormap forms, one ends the run on CUDA errors, and the other throws and returns
 * the raster value under a fractional cursor position.
 */
#pragma once
// Definitions of Postprocessor<T, T4>; included by the per-precision device-code files.

#include <cstdio>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/RenderConfig.h"
#include "rendering/Postprocessor.h"
#include "rendering/postprocessing_kernels.h"

namespace postprocessing {

// Ends the run on a pending CUDA error and says so; the frame goes on.
inline void reportCudaError(CommandBuffer* com)
{
    const cudaError_t error = cudaGetLastError();
    if (error != cudaSuccess) {
        com->end.store(true, std::memory_order_release);
        std::cout << "Cuda Error detected : " << cudaGetErrorString(error) << "\n";
    }
}

}  // namespace postprocessing

template <class T, class T4>
Postprocessor<T, T4>::Postprocessor(ImVec4* hostCmap, float* resource, Dimensions dim_, int size)
    : dev_r_ptr(resource), screenLaunchParams(getLaunchConfig(dim_.screen, dim3(16, 16, 1))), dim(dim_)
{
    // A null or empty table is refused before any device memory is taken.
    if (size < 1 || hostCmap == nullptr)
        throw std::runtime_error("Postprocessor: the colour table is empty");
    if (cudaMalloc(reinterpret_cast<void**>(&device_cmap), sizeof(ImVec4) * size) != cudaSuccess ||
        cudaMemcpy(device_cmap, hostCmap, sizeof(ImVec4) * size, cudaMemcpyHostToDevice) != cudaSuccess) {
        // Clears the pending error so the per-frame cudaGetLastError checks do not see this one.
        cudaGetLastError();
        cudaFree(device_cmap);
        device_cmap = nullptr;
        throw std::runtime_error("Postprocessor: the colour table could not be copied to the device");
    }
    cmapEntries = size;
}

template <class T, class T4>
Postprocessor<T, T4>::Postprocessor(ImVec4* hostCmap, GraphicsResource3D* resource, Dimensions dim_, int size)
    : Postprocessor(hostCmap, static_cast<float*>(nullptr), dim_, size)
{
    // The channel buffers can also be bound later by bing_graphics_resource; until then, colour
    // ends the run on non-direct frames.
    rgbMap = resource;
}

template <class T, class T4>
Postprocessor<T, T4>::~Postprocessor()
{
    cudaFree(device_cmap);
}

template <class T, class T4>
void Postprocessor<T, T4>::postprocess(CommandBuffer* com)
{
    applyColormap(com, com->autoset.load(std::memory_order_acquire));
}

template <class T, class T4>
void Postprocessor<T, T4>::fieldKernel(CommandBuffer* com, int field, int gradientPlane)
{
    auto* vars = static_cast<SystemVariables<T4, 49, 8>*>(com->variables);
    const LaunchConfig& s = screenLaunchParams;
    // Field 0 runs the grad3 kernel on gradientPlane, and a positive field runs the v_mag kernel
    // with that field number. A negative field launches nothing and skips the synchronise.
    if (field == 0) {
        platform::launch(post_proc_grad3<T, T4>, s.block, s.thread, com->dev_r, vars, dim.screen, dim.sim,
                         gradientPlane);
    } else if (field > 0) {
        // The staged record's form (an overload takes the population-array record).
        using FieldKernel = void (*)(float*, SystemVariables<T4, 49, 8>*, dim3, dim3, int);
        platform::launch(static_cast<FieldKernel>(post_proc_v_mag<T, T4>), s.block, s.thread, com->dev_r, vars,
                         dim.screen, dim.sim, field);
    } else {
        return;
    }
    // Waits for the kernel, so the error check and data_limits that follow see the finished
    // raster.
    cudaDeviceSynchronize();
}

template <class T, class T4>
void Postprocessor<T, T4>::colour(CommandBuffer* com)
{
    const float x = static_cast<float>(com->screen_limits.x);
    const float y = static_cast<float>(com->screen_limits.y);
    const LaunchConfig& s = screenLaunchParams;
    if (com->renderConfig->contextProvider == DIRECT) {
        platform::launch(map_colors, s.block, s.thread, com->texture, com->dev_r, x, y, device_cmap, dim.screen);
    } else {
        if (rgbMap == nullptr) {
            com->end.store(true, std::memory_order_release);
            std::cout << "Postprocessor: no channel buffers are bound; the frame is not coloured\n";
            return;
        }
        // The raster is written into the channel buffers, which Renderer::render leaves mapped for
        // CUDA between frames.
        platform::launch(map_colors_debug, s.block, s.thread, *rgbMap, x, y, device_cmap, dim.screen);
    }
}

template <class T, class T4>
void Postprocessor<T, T4>::applyColormap(CommandBuffer* com, bool autoSet)
{
    postprocessing::reportCudaError(com);
    fieldKernel(com, com->selected_field.load(std::memory_order_acquire), postprocessing::kDensityPlane);
    postprocessing::reportCudaError(com);
    if (autoSet) {
        // The two limits go to screen_limits.x and .y, which colour reads back as the range of the
        // colour table.
        const auto [mx, mn] = data_limits(com->dev_r, static_cast<int>(dim.screen.x * dim.screen.y));
        com->screen_limits.x = mx;
        com->screen_limits.y = mn;
    }
    colour(com);
    cudaDeviceSynchronize();
    postprocessing::reportCudaError(com);
}

template <class T, class T4>
float Postprocessor<T, T4>::applyColormap(CommandBuffer* com, double mx, double my, bool autoSet)
{
    // Unlike the form above, this one throws on a pending error instead of setting the end flag.
    if (cudaGetLastError() != cudaSuccess) throw std::runtime_error("preproc failure");
    const int field = com->selected_field.load(std::memory_order_acquire);
    // The field number also serves as the plane for the field 0 kernel, so field 0 uses plane 0.
    fieldKernel(com, field, field);
    if (cudaGetLastError() != cudaSuccess) throw std::runtime_error("postproc failure");

    float value = std::numeric_limits<float>::quiet_NaN();
    // Only a cursor strictly inside the unit square is sampled; on an edge or outside it, the
    // result stays NaN.
    if (mx > 0.0 && mx < 1.0 && my > 0.0 && my < 1.0) {
        const dim3 screen = com->config ? com->config->dims.screen : dim.screen;
        const auto px = static_cast<unsigned long long>(screen.x * mx);
        const auto py = static_cast<unsigned long long>(screen.y * my);
        // For example, on an 800 x 600 screen, mx 0.5 and my 0.25 give px 400 and py 150, so
        // element 800 * 150 + 400 = 120400 is copied back.
        cudaMemcpy(&value, com->dev_r + screen.x * py + px, sizeof(float), cudaMemcpyDeviceToHost);
    }
    if (autoSet) {
        const auto [hi, lo] = data_limits(com->dev_r, static_cast<int>(dim.screen.x * dim.screen.y));
        com->screen_limits.x = hi;
        com->screen_limits.y = lo;
    }
    colour(com);
    return value;
}

template <class T, class T4>
void Postprocessor<T, T4>::bind_colormap(ImVec4* hostCmap, int size)
{
    // The device table only has room for cmapEntries entries, so a larger table is refused; a
    // smaller one overwrites just the leading entries.
    if (size < 0 || size > cmapEntries)
        throw std::invalid_argument("Postprocessor: a colour table larger than the one given at construction");
    cudaMemcpy(device_cmap, hostCmap, sizeof(ImVec4) * size, cudaMemcpyHostToDevice);
}

template <class T, class T4>
void Postprocessor<T, T4>::bing_graphics_resource(GraphicsResource3D* map)
{
    rgbMap = map;
}
