#include "rendering/postprocessing_kernels.h"

__global__ void limits_kernel(float* in, float* out, int n, int chunk)
{
    using namespace postprocessing;
    __shared__ float max_buffer[kLimitsMaxThreads];
    __shared__ float min_buffer[kLimitsMaxThreads];
    DEVICE_ASSERT(blockDim.x * blockDim.y * blockDim.z <= static_cast<unsigned int>(kLimitsMaxThreads));

    const int t = static_cast<int>(threadIdx.x);
    const float nan = __int_as_float(0x7FC00000);
    float mn = nan;
    float mx = nan;
    const long long start = (static_cast<long long>(blockIdx.x) * blockDim.x + t) * chunk;
    if (start < n) {
        const long long end = start + chunk < n ? start + chunk : n;
        for (long long k = start; k < end; ++k) {
            const float v = in[k];
            foldMinimum(mn, v);
            foldMaximum(mx, v);
        }
    }
    max_buffer[t] = mx;
    min_buffer[t] = mn;
    __syncthreads();

    if (t == 0) {
        float block_min = nan;
        float block_max = nan;
        for (int s = 0; s < static_cast<int>(blockDim.x); ++s) {
            if (isNaN(min_buffer[s]) || isNaN(max_buffer[s])) continue;
            foldMinimum(block_min, min_buffer[s]);
            foldMaximum(block_max, max_buffer[s]);
        }
        out[2 * blockIdx.x] = block_max;
        out[2 * blockIdx.x + 1] = block_min;
    }
}

__global__ void map_colors(unsigned char* rgb, float* in, float x, float y, ImVec4* cmap, dim3 screen)
{
    using namespace postprocessing;
    const unsigned int px = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int py = blockIdx.y * blockDim.y + threadIdx.y;
    if (px + 1 >= screen.x || py + 1 >= screen.y) return;
    const unsigned long long i = static_cast<unsigned long long>(screen.x) * py + px;
    const Colour c = colourOf(in[i], x, y, cmap);
    rgb[3 * i] = channelByte(c.r);
    rgb[3 * i + 1] = channelByte(c.g);
    rgb[3 * i + 2] = channelByte(c.b);
}

__global__ void map_colors_debug(GraphicsResource3D res, float x, float y, ImVec4* cmap, dim3 screen)
{
    using namespace postprocessing;
    const unsigned int px = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int py = blockIdx.y * blockDim.y + threadIdx.y;
    if (px + 1 >= screen.x || py + 1 >= screen.y) return;
    const unsigned long long i = static_cast<unsigned long long>(screen.x) * py + px;
    const Colour c = colourOf(res.r.buffer[i], x, y, cmap);
    res.r.buffer[i] = c.r;
    res.g.buffer[i] = c.g;
    res.b.buffer[i] = c.b;
}

__global__ void test_suite(float* out, dim3 extent)
{
    const unsigned int px = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int py = blockIdx.y * blockDim.y + threadIdx.y;
    if (px >= extent.x || py >= extent.y) return;
    out[static_cast<unsigned long long>(extent.x) * py + px] = 0.0f;
}

// Both precisions of the field kernels, also those no run launches, so that
// every one is compiled for the device.
template __global__ void post_proc_v_mag<float, float4>(float*, SystemVariables<float4, 49, 8>*, dim3, dim3, int);
template __global__ void post_proc_v_mag<double, double4>(float*, SystemVariables<double4, 49, 8>*, dim3, dim3, int);
template __global__ void post_proc_grad3<float, float4>(float*, SystemVariables<float4, 49, 8>*, dim3, dim3, int);
template __global__ void post_proc_grad3<double, double4>(float*, SystemVariables<double4, 49, 8>*, dim3, dim3, int);
template __global__ void post_proc_gradient<float, float4>(float*, Variables<float4, float4>*, dim3, dim3, int);
template __global__ void post_proc_gradient<double, double4>(float*, Variables<double4, double4>*, dim3, dim3, int);
template __global__ void post_proc_v_mag<float, float4>(float*, Variables<float4, float4>*, dim3, dim3, int);
template __global__ void post_proc_v_mag<double, double4>(float*, Variables<double4, double4>*, dim3, dim3, int);
