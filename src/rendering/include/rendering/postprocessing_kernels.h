#pragma once
// The post-processing kernels: field kernels that sample a lattice quantity
// onto the screen raster, one pass of the min/max reduction, and the colour
// kernels. One thread per pixel (px from x, py from y); the raster holds
// screen.x * screen.y floats, pixel (px, py) at screen.x * py + px.
//
// Field index: 0 density gradient, 1 density, 2 pressure (rho T),
// 3 temperature, 4 Mach number, 5 u, 6 v; 7 and up the plane of that number.

#include "config/solver_typedefs.h"
#include "platform/device.h"
#include "rendering/graphics_resources.h"
#include "rendering/postprocessing_cell.h"

namespace postprocessing {
inline constexpr int kDensityPlane = 2;
inline constexpr int kUxPlane = 3;
inline constexpr int kUyPlane = 4;
inline constexpr int kTemperaturePlane = 5;
// Values each thread of the limits reduction folds; threads per block at most.
inline constexpr int kLimitsChunk = 100;
inline constexpr int kLimitsMaxThreads = 256;

// The running thread's pixel of a raster kernel, with the screen extents as
// signed numbers; `inside` is false for a thread beyond the screen.
struct RasterPixel {
    int x, y;    // pixel
    int sx, sy;  // screen extent
    int i;       // raster index
    bool inside;
};

__device__ inline RasterPixel rasterPixel(dim3 screen)
{
    RasterPixel p;
    p.x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    p.y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    p.sx = static_cast<int>(screen.x);
    p.sy = static_cast<int>(screen.y);
    p.inside = p.x < p.sx && p.y < p.sy;
    p.i = p.sx * p.y + p.x;
    return p;
}
}  // namespace postprocessing

// The quantity `field` of the cell under each pixel, from `fields`. The four
// outermost pixels on the left and top and the three on the right and bottom
// get 0.
template <class T, class T4>
__global__ void post_proc_v_mag(float* out, SystemVariables<T4, 49, 8>* vars, dim3 screen, dim3 sim, int field)
{
    using namespace postprocessing;
    const RasterPixel p = rasterPixel(screen);
    if (!p.inside) return;
    const int px = p.x, py = p.y, i = p.i;
    if (px < 4 || py < 4 || px > p.sx - 4 || py > p.sy - 4) {
        out[i] = 0.0f;
        return;
    }
    const long long n = static_cast<long long>(sim.x) * sim.y;
    const long long c = static_cast<long long>(sim.x) * pixelToCell<T>(py, screen.y, sim.y) + pixelToCell<T>(px, screen.x, sim.x);
    const T* f = reinterpret_cast<const T*>(vars->fields.data);
    auto plane = [&](int p) { return static_cast<float>(f[p * n + c]); };
    float value;
    switch (field) {
    case 1: value = plane(kDensityPlane); break;
    case 2: value = plane(kDensityPlane) * plane(kTemperaturePlane); break;
    case 3: value = plane(kTemperaturePlane); break;
    case 4: {
        const float ux = plane(kUxPlane);
        const float uy = plane(kUyPlane);
        value = sqrtf(ux * ux + uy * uy) / sqrtf(1.4f * plane(kTemperaturePlane));
        break;
    }
    case 5: value = plane(kUxPlane); break;
    case 6: value = plane(kUyPlane); break;
    default: value = plane(field); break;
    }
    out[i] = value;
}

// The magnitude of the 4th-order central density gradient of `plane` of
// `fieldBuffer`, averaged over the 3 x 3 cells around the pixel's cell (only
// cells whose stencil stays inside the lattice count). Pixels of the two
// outermost screen rows and columns are not written; a pixel whose cell lies
// on the lattice's outermost ring, or with no cell counted, gets NaN.
template <class T, class T4>
__global__ void post_proc_grad3(float* out, SystemVariables<T4, 49, 8>* vars, dim3 screen, dim3 sim, int plane)
{
    using namespace postprocessing;
    const RasterPixel p = rasterPixel(screen);
    if (!p.inside) return;
    const int px = p.x, py = p.y, i = p.i;
    if (px < 2 || py < 2 || px > p.sx - 3 || py > p.sy - 3) return;
    const int nx = static_cast<int>(sim.x);
    const int ny = static_cast<int>(sim.y);
    const int cx = pixelToCell<T>(px, screen.x, sim.x);
    const int cy = pixelToCell<T>(py, screen.y, sim.y);
    const float nan = __int_as_float(0x7FC00000);
    if (cx == 0 || cy == 0 || cx >= nx - 1 || cy >= ny - 1) {
        out[i] = nan;
        return;
    }
    const long long n = static_cast<long long>(nx) * ny;
    const T* f = reinterpret_cast<const T*>(vars->fieldBuffer.data) + plane * n;
    auto at = [&](int x, int y) { return f[static_cast<long long>(nx) * y + x]; };
    float sum = 0.0f;
    int count = 0;
    for (int y = cy - 1; y <= cy + 1; ++y) {
        for (int x = cx - 1; x <= cx + 1; ++x) {
            if (x < 2 || x >= nx - 2 || y < 2 || y >= ny - 2) continue;
            const T gx = (T(8) * at(x + 1, y) - at(x + 2, y) - T(8) * at(x - 1, y) + at(x - 2, y)) / T(12);
            const T gy = (T(8) * at(x, y + 1) - at(x, y + 2) - T(8) * at(x, y - 1) + at(x, y - 2)) / T(12);
            const float fx = static_cast<float>(gx);
            const float fy = static_cast<float>(gy);
            sum += sqrtf(fx * fx + fy * fy);
            ++count;
        }
    }
    out[i] = count > 0 ? sum / static_cast<float>(count) : nan;
}

// One pass of the min/max reduction: block b folds up to blockDim.x * chunk
// values of `in` into out[2b] (maximum) and out[2b + 1] (smallest non-zero
// value). NaN inputs are ignored; a block with no number gives NaN. At most
// 256 threads per block.
__global__ void limits_kernel(float* in, float* out, int n, int chunk);

// Colours the raster `in` into the RGB8 frame `rgb` (3 bytes per pixel).
// The last row and column are left as they are.
__global__ void map_colors(unsigned char* rgb, float* in, float x, float y, ImVec4* cmap, dim3 screen);

// Colours the raster held in res.r into the three channel buffers, replacing
// the raster values in r. The last row and column are left as they are.
__global__ void map_colors_debug(GraphicsResource3D res, float x, float y, ImVec4* cmap, dim3 screen);

// ---- kernels of the population-array record; no run launches them ----

// Writes 0 at every pixel of an extent.x x extent.y raster (threads beyond
// the extent write nothing).
__global__ void test_suite(float* out, dim3 extent);

// The mean squared gradient of plane `field` of `fields` over the block of
// cells a pixel covers: cells trunc(p * sim / screen) up to (not including)
// trunc((p + 1) * sim / screen) per axis, clamped to [1, sim - 2]; an empty
// block falls back to the cell nearest the pixel's centre. Each cell
// contributes gx^2 + gy^2 of the 3-10-3 (Scharr) stencil divided by 32; NaN
// when the lattice has no interior cell.
template <class T, class T4>
__global__ void post_proc_gradient(float* out, Variables<T4, T4>* vars, dim3 screen, dim3 sim, int field)
{
    using namespace postprocessing;
    const RasterPixel p = rasterPixel(screen);
    if (!p.inside) return;
    const int nx = static_cast<int>(sim.x);
    const int ny = static_cast<int>(sim.y);
    auto block = [](int pixel, int pixels, int cells, int& lo, int& hi) {
        lo = static_cast<int>(static_cast<long long>(pixel) * cells / pixels);
        hi = static_cast<int>(static_cast<long long>(pixel + 1) * cells / pixels);
        lo = lo < 1 ? 1 : lo;
        hi = hi > cells - 1 ? cells - 1 : hi;
        if (lo >= hi) {
            int nearest = static_cast<int>(floorf((pixel + 0.5f) * cells / pixels));
            nearest = nearest < 1 ? 1 : (nearest > cells - 2 ? cells - 2 : nearest);
            lo = nearest;
            hi = nearest + 1;
        }
    };
    int x0, x1, y0, y1;
    block(p.x, p.sx, nx, x0, x1);
    block(p.y, p.sy, ny, y0, y1);
    const long long n = static_cast<long long>(nx) * ny;
    const T* f = reinterpret_cast<const T*>(vars->fields.data) + field * n;
    auto at = [&](int x, int y) { return f[static_cast<long long>(nx) * y + x]; };
    float sum = 0.0f;
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (x < 1 || x > nx - 2 || y < 1 || y > ny - 2) continue;
            const T gx = (T(3) * (at(x + 1, y - 1) - at(x - 1, y - 1)) + T(10) * (at(x + 1, y) - at(x - 1, y)) +
                          T(3) * (at(x + 1, y + 1) - at(x - 1, y + 1))) / T(32);
            const T gy = (T(3) * (at(x - 1, y + 1) - at(x - 1, y - 1)) + T(10) * (at(x, y + 1) - at(x, y - 1)) +
                          T(3) * (at(x + 1, y + 1) - at(x + 1, y - 1))) / T(32);
            sum += static_cast<float>(gx * gx + gy * gy);
            ++count;
        }
    }
    out[p.i] = count > 0 ? sum / static_cast<float>(count) : __int_as_float(0x7FC00000);
}

// 300 times plane `field` of `fields` at the pixel's cell; the four outermost
// pixels on the left and top and the three on the right and bottom are not
// written.
template <class T, class T4>
__global__ void post_proc_v_mag(float* out, Variables<T4, T4>* vars, dim3 screen, dim3 sim, int field)
{
    using namespace postprocessing;
    const RasterPixel p = rasterPixel(screen);
    if (!p.inside) return;
    if (p.x < 4 || p.y < 4 || p.x > p.sx - 4 || p.y > p.sy - 4) return;
    const long long n = static_cast<long long>(sim.x) * sim.y;
    const long long c =
        static_cast<long long>(sim.x) * pixelToCell<T>(p.y, screen.y, sim.y) + pixelToCell<T>(p.x, screen.x, sim.x);
    const T* f = reinterpret_cast<const T*>(vars->fields.data);
    out[p.i] = 300.0f * static_cast<float>(f[field * n + c]);
}
