#pragma once
// One step of compensated (Kahan) summation; sum and compensation start at 0.

#include "platform/device.h"

template <class T>
__host__ __device__ __forceinline__ void kahanAdd(T& sum, T& compensation, T value)
{
    const T y = value - compensation;
    const T t = sum + y;
    compensation = (t - sum) - y;
    sum = t;
}
