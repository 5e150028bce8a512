#pragma once
// The four equilibrium multipliers (l0, l1, l2, l3) of a cell, stored as IEEE
// half-precision numbers in the field planes (little-endian: the lower half of a
// word is bits 0-15).
//   float:  plane 0 = l0 (bits 0-15) | l1 (bits 16-31); plane 1 = l2 | l3.
//   double: plane 0 = one 64-bit word l0 | l1 | l2 | l3 (16 bits each, l0 lowest).
// Values beyond the half range become +-infinity, NaN stays NaN.

#include <cstdint>

#include "physics/model/generics/addressing.h"
#include "platform/device.h"

namespace multiplier_storage {

__device__ __forceinline__ unsigned short toHalfBits(float v) { return __half_as_ushort(__float2half_rn(v)); }
__device__ __forceinline__ unsigned short toHalfBits(double v)
{
    // Two roundings, double to float then float to half, each to nearest even.
    return __half_as_ushort(__float2half_rn(__double2float_rn(v)));
}
__device__ __forceinline__ float fromHalfBits(unsigned int bits)
{
    return __half2float(__ushort_as_half(static_cast<unsigned short>(bits & 0xFFFFu)));
}

}  // namespace multiplier_storage

__device__ __forceinline__ void getMultipliers(const float* fields, float (&l)[4], std::int64_t cell, std::int64_t N)
{
    using namespace multiplier_storage;
    const unsigned int w01 = __float_as_uint(fields[address64(cell, 0, N)]);
    const unsigned int w23 = __float_as_uint(fields[address64(cell, 1, N)]);
    l[0] = fromHalfBits(w01);
    l[1] = fromHalfBits(w01 >> 16);
    l[2] = fromHalfBits(w23);
    l[3] = fromHalfBits(w23 >> 16);
}

__device__ __forceinline__ void getMultipliers(const double* fields, double (&l)[4], std::int64_t cell, std::int64_t N)
{
    using namespace multiplier_storage;
    const auto word = static_cast<unsigned long long>(__double_as_longlong(fields[address64(cell, 0, N)]));
    for (int k = 0; k < 4; ++k) {
        l[k] = static_cast<double>(fromHalfBits(static_cast<unsigned int>(word >> (16 * k))));
    }
}

__device__ __forceinline__ void setMultipliers(float* fieldBuffer, const float (&l)[4], std::int64_t cell, std::int64_t N)
{
    using namespace multiplier_storage;
    const unsigned int w01 = static_cast<unsigned int>(toHalfBits(l[0])) | (static_cast<unsigned int>(toHalfBits(l[1])) << 16);
    const unsigned int w23 = static_cast<unsigned int>(toHalfBits(l[2])) | (static_cast<unsigned int>(toHalfBits(l[3])) << 16);
    fieldBuffer[address64(cell, 0, N)] = __uint_as_float(w01);
    fieldBuffer[address64(cell, 1, N)] = __uint_as_float(w23);
}

__device__ __forceinline__ void setMultipliers(double* fieldBuffer, const double (&l)[4], std::int64_t cell, std::int64_t N)
{
    using namespace multiplier_storage;
    unsigned long long word = 0;
    for (int k = 0; k < 4; ++k) {
        word |= static_cast<unsigned long long>(toHalfBits(l[k])) << (16 * k);
    }
    fieldBuffer[address64(cell, 0, N)] = __longlong_as_double(static_cast<long long>(word));
}
