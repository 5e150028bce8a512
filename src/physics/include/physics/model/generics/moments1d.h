#pragma once
// Moments of a D1Q7 cell: rho = sum f, j = sum f c (fused multiply-adds),
// E = sum (f c^2 + g), then u = j / rho and T = (E - rho u^2) / (rho D) with D
// the degrees of freedom the populations carry: 2 CV for the two-population
// cell (f and g), 1 for a cell of f alone (g = 0).

#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline1D {

// g may be null (a single population).
template <class T>
__device__ __forceinline__ void cellProperties1D(const T (&f)[7], const T* g, T degrees, Properties<T>& cell)
{
    T rho = T(0), j = T(0), E = T(0);
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) {
        rho += f[i];
        j = fma(f[i], static_cast<T>(e[i][0]), j);
        E += fma(f[i], static_cast<T>(e[i][3]), g ? g[i] : T(0));
    }
    const T q = T(1) / rho;
    const T u = j * q;
    cell.density = rho;
    cell.ux = u;
    cell.uy = T(0);
    cell.energy = E;
    cell.temperature = (E - rho * (u * u)) / (rho * degrees);
}

template <class T>
__device__ __forceinline__ void getCellProperties1D(const T (&f)[7], const T (&g)[7], Properties<T>& cell)
{
    cellProperties1D(f, g, T(2) * static_cast<T>(CV_DEVICE), cell);
}

// Moments of f alone: E = sum f c^2 and T = (E - rho u^2) / rho.
template <class T>
__device__ __forceinline__ void getCellProperties1D(const T (&f)[7], Properties<T>& cell)
{
    cellProperties1D(f, static_cast<const T*>(nullptr), T(1), cell);
}

}  // namespace Pipeline1D
