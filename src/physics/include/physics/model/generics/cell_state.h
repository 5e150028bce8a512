#pragma once
// A cell's state built from its primitive variables, and the field planes 2..5
// (density, ux, uy, temperature) that carry it from one step to the next.

#include <cstdint>

#include "physics/model/constants/device_constants.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/properties.h"
#include "platform/device.h"

// (rho, ux, uy, T) with the energy E = rho |u|^2 + 2 CV rho T.
template <class T>
__device__ __forceinline__ void setState(Properties<T>& cell, T rho, T ux, T uy, T temperature)
{
    cell.density = rho;
    cell.ux = ux;
    cell.uy = uy;
    cell.temperature = temperature;
    cell.energy = rho * (ux * ux + uy * uy) + T(2) * static_cast<T>(CV_DEVICE) * rho * temperature;
}

// Planes 2..5 of cell idx of a field buffer with planes of N scalars.
template <class T>
__device__ __forceinline__ void writeStatePlanes(T* fields, const Properties<T>& cell, std::int64_t idx,
                                                 std::int64_t N)
{
    fields[address64(idx, 2, N)] = cell.density;
    fields[address64(idx, 3, N)] = cell.ux;
    fields[address64(idx, 4, N)] = cell.uy;
    fields[address64(idx, 5, N)] = cell.temperature;
}
