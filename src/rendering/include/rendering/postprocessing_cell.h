#pragma once
// Per-pixel pieces of the post-processing kernels, as host-device functions:
// the screen-to-cell mapping, the colour-table lookup and the min/max fold of
// the limits reduction.

#include <imgui.h>

#include "platform/device.h"

namespace postprocessing {

// The lattice cell under pixel p of a screen axis of `screen` pixels over a
// lattice axis of `sim` cells: trunc(p / screen * sim), formed in T.
template <class T>
__host__ __device__ inline int pixelToCell(unsigned int p, unsigned int screen, unsigned int sim)
{
    return static_cast<int>(static_cast<T>(p) / static_cast<T>(screen) * static_cast<T>(static_cast<int>(sim)));
}

__host__ __device__ inline bool isNaN(float v) { return v != v; }

struct Colour {
    float r;
    float g;
    float b;
};

// The colour of value v between the limits x (entry 0) and y (entry 255):
// t = (v - x) / (y - x) * 256; below 0 takes entry 0, from 255 on entry 255,
// between two entries the linear blend. A NaN value (also v equal to both
// limits when they are equal) is black: it never indexes the table.
__host__ __device__ inline Colour colourOf(float v, float x, float y, const ImVec4* cmap)
{
    const float t = (v - x) / (y - x) * 256.0f;
    if (isNaN(t)) return {0.0f, 0.0f, 0.0f};
    if (t < 0.0f) return {cmap[0].x, cmap[0].y, cmap[0].z};
    if (t >= 255.0f) return {cmap[255].x, cmap[255].y, cmap[255].z};
    const int lo = static_cast<int>(t);
    const int hi = lo + 1;
    const float f = t - static_cast<float>(lo);
    return {(1.0f - f) * cmap[lo].x + f * cmap[hi].x, (1.0f - f) * cmap[lo].y + f * cmap[hi].y,
            (1.0f - f) * cmap[lo].z + f * cmap[hi].z};
}

// One colour channel as a byte: trunc(clamp(c, 0, 1) * 255).
__host__ __device__ inline unsigned char channelByte(float c)
{
    const float clamped = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return static_cast<unsigned char>(clamped * 255.0f);
}

// The fold rules of the limits reduction. Zeros never become the minimum;
// a NaN value never replaces a number; a NaN running value takes any number.
__host__ __device__ inline void foldMinimum(float& mn, float v)
{
    if (v != 0.0f && (v < mn || isNaN(mn))) mn = v;
}
__host__ __device__ inline void foldMaximum(float& mx, float v)
{
    if (v > mx || isNaN(mx)) mx = v;
}

}  // namespace postprocessing
