#pragma once
// Euclidean norm of a Newton step of n = 2, 3 or 4 components, accumulated as
// d1^2, then d0, d2 (and d3) by fused multiply-add.

#include "platform/device.h"

template <class T, int n>
__device__ __forceinline__ T stepNorm(const T (&d)[n])
{
    static_assert(n >= 2 && n <= 4, "Newton steps have two to four components");
    T s = d[1] * d[1];
    s = fma(d[0], d[0], s);
    for (int k = 2; k < n; ++k) s = fma(d[k], d[k], s);
    return sqrt(s);
}
