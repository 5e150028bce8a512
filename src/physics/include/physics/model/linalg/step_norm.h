#pragma once
// Euclidean norm of a Newton step, accumulated as d1^2, then d0, d2 (and d3) by
// fused multiply-add.

#include "platform/device.h"

template <class T>
__device__ __forceinline__ T stepNorm(const T (&d)[4])
{
    T s = d[1] * d[1];
    s = fma(d[0], d[0], s);
    s = fma(d[2], d[2], s);
    s = fma(d[3], d[3], s);
    return sqrt(s);
}

template <class T>
__device__ __forceinline__ T stepNorm(const T (&d)[3])
{
    T s = d[1] * d[1];
    s = fma(d[0], d[0], s);
    s = fma(d[2], d[2], s);
    return sqrt(s);
}

template <class T>
__device__ __forceinline__ T stepNorm(const T (&d)[2])
{
    T s = d[1] * d[1];
    s = fma(d[0], d[0], s);
    return sqrt(s);
}
