#pragma once
// Moments of a D1Q7 cell from its two populations: rho = sum f,
// j = sum f c (fused multiply-adds), E = sum (f c^2 + g), then u = j / rho and
// T = (E - rho u^2) / (rho 2 CV).

#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline1D {

template <class T>
__device__ __forceinline__ void getCellProperties1D(const T (&f)[7], const T (&g)[7], Properties<T>& cell)
{
    T rho = T(0), j = T(0), E = T(0);
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) {
        rho += f[i];
        j = fma(f[i], static_cast<T>(e[i][0]), j);
        E += fma(f[i], static_cast<T>(e[i][3]), g[i]);
    }
    const T q = T(1) / rho;
    const T u = j * q;
    cell.density = rho;
    cell.ux = u;
    cell.uy = T(0);
    cell.energy = E;
    cell.temperature = (E - rho * (u * u)) / (rho * T(2) * static_cast<T>(CV_DEVICE));
}

}  // namespace Pipeline1D
