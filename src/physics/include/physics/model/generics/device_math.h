#pragma once
// Exponential, logarithm and reciprocal of the solvers, and the debug float check.

#include "platform/device.h"

// The full-precision library exponential (not the fast intrinsic).
__host__ __device__ __forceinline__ float device_exp(float x) { return expf(x); }
__host__ __device__ __forceinline__ double device_exp(double x) { return exp(x); }
__host__ __device__ __forceinline__ float device_log(float x) { return logf(x); }
__host__ __device__ __forceinline__ double device_log(double x) { return log(x); }
__host__ __device__ __forceinline__ float device_log1p(float x) { return log1pf(x); }
__host__ __device__ __forceinline__ double device_log1p(double x) { return log1p(x); }

// float: the hardware approximate reciprocal (denormals kept); the CPU layer
// computes it exactly. double: the correctly rounded reciprocal.
__host__ __device__ __forceinline__ float inverseFast(float x)
{
#if defined(__CUDA_ARCH__)
    float r;
    asm("rcp.approx.f32 %0, %1;" : "=f"(r) : "f"(x));
    return r;
#else
    return 1.0f / x;
#endif
}
__host__ __device__ __forceinline__ double inverseFast(double x) { return 1.0 / x; }

// The product a b rounded to its type before it is used further. nvcc and GCC
// fuse a product and a following addition into one fma by default, which
// skips that rounding: x - n q with n q = 20 exactly in decimal but not in
// binary then lands just below a whole number instead of on it.
template <class T>
__host__ __device__ __forceinline__ T roundedProduct(T a, T b)
{
#if defined(__CUDA_ARCH__)
    if constexpr (sizeof(T) == sizeof(float)) {
        return __fmul_rn(a, b);
    } else {
        return __dmul_rn(a, b);
    }
#else
    volatile T p = a * b;
    return p;
#endif
}

// Fails a device assertion when the value is NaN or infinite. The message names
// the value in the assertion text.
#define ASSERT_FLOAT(value, message)                         \
    do {                                                     \
        if (isnan(value)) {                                  \
            DEVICE_ASSERT(0 && message);                     \
        } else if (isinf(value)) {                           \
            DEVICE_ASSERT(0 && message);                     \
        }                                                    \
    } while (0)
