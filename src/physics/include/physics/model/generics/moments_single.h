#pragma once
// Moments of the mass/momentum population alone (the single-population D2Q49
// kernels): density, velocity and Ef = sum f |c|^2 in `energy`; the temperature
// is left to the caller. Each f is copied into the caller's array.

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/constants/precision_traits.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T>
__device__ __forceinline__ void singlePopulationMoments(const T* dist, std::int64_t source, std::int64_t N,
                                                        T (&f)[49], Properties<T>& cell, bool check,
                                                        std::int64_t reported_cell)
{
    const auto& e = PrecisionTraits<T>::e();
    T rho = T(0), jx = T(0), jy = T(0), Ef = T(0);
    LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        f[i] = dist[address64(source, i, N)];
        if (check && isnan(f[i])) {
            printf("Loaded population %d at node %d is NAN", i, static_cast<int>(reported_cell));
            DEVICE_ASSERT(0);
        }
        rho += f[i];
        jx += f[i] * e[i][0];
        jy += f[i] * e[i][1];
        Ef += f[i] * (e[i][3] + e[i][4]);
    }
    const T q = T(1) / rho;
    if (check && (isnan(q) || isinf(q))) {
        printf("Density inversion (density =  %f) at node %d is NAN", static_cast<double>(rho),
               static_cast<int>(reported_cell));
        DEVICE_ASSERT(0);
    }
    cell.density = rho;
    cell.ux = jx * q;
    cell.uy = jy * q;
    cell.energy = Ef;
}

// The cell's own populations, with the NaN checks of the debug kernels.
template <class T, class T4, bool debug = true>
__device__ __forceinline__ void getCellProperties(T (&f)[49], const Buffer<T4>& dist, Properties<T>& cell,
                                                  std::int64_t index, std::int64_t N)
{
    singlePopulationMoments(reinterpret_cast<const T*>(dist.data), index, N, f, cell, debug, index);
}

// The populations of a source cell chosen by the caller, without checks.
template <class T, class T4>
__device__ __forceinline__ void getCellProperties_shifted(T (&f)[49], const Buffer<T4>& dist, Properties<T>& cell,
                                                          std::int64_t source, std::int64_t N)
{
    singlePopulationMoments(reinterpret_cast<const T*>(dist.data), source, N, f, cell, false, source);
}

}  // namespace Pipeline2D
