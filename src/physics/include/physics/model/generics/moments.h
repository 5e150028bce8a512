#pragma once
// Macroscopic moments of a D2Q49 cell from its two populations: density,
// velocity, temperature and the total energy E = sum f |c|^2 + sum g
// = rho |u|^2 + 2 CV rho T. Running sums in velocity order; in float the
// staged kernels' density is a compensated sum: the equilibrium takes it as
// the mass the collision keeps, and the rounding of a plain float sum of 49
// terms is the same at every step of a uniform gas (+3e-7 at rest at T 0.9,
// -4e-7 at 0.7), which the collision would add to its mass step after step.
// (In double that rounding is 1e-16, and the compensation would cost the
// double constant-weight kernel 5 KB more spills on sm_80.)

#include <cstdint>
#include <type_traits>

#include "config/solver_typedefs.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/precision_traits.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/kahan.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline2D {

// T = (E - rho |u|^2) / (rho 2 CV).
template <class T>
__device__ __forceinline__ T temperatureOf(T energy, T density, T ux, T uy)
{
    return (energy - density * (ux * ux + uy * uy)) / (density * T(2) * static_cast<T>(CV_DEVICE));
}

// Population-array record: f_i in plane i, g_i in plane 49 + i of dist.
template <class T, class T4>
__device__ __forceinline__ void getCellPropertiesDual(const Variables<T4, T4>* vars, Properties<T>& cell,
                                                      std::int64_t index, std::int64_t N)
{
    const auto& e = PrecisionTraits<T>::e();
    const T* dist = reinterpret_cast<const T*>(vars->dist.data);
    T rho = T(0), jx = T(0), jy = T(0), E = T(0);
LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        const T f = dist[address64(index, i, N)];
        const T g = dist[address64(index, 49 + i, N)];
        rho += f;
        jx += f * e[i][0];
        jy += f * e[i][1];
        E += fma(f, e[i][3] + e[i][4], g);
    }
    const T q = T(1) / rho;
    cell.density = rho;
    cell.ux = jx * q;
    cell.uy = jy * q;
    cell.energy = E;
    cell.temperature = temperatureOf(E, rho, cell.ux, cell.uy);
}

// Moments of a D2Q49 cell whose population i is f_at(i) and g_at(i), summed as
// the staged step sums them. With debug, every f is checked for infinity and
// NaN as it is loaded.
template <class T, int Q, bool debug, class F, class G>
__device__ __forceinline__ void stagedCellMoments(F f_at, G g_at, Properties<T>& cell)
{
    static_assert(Q == 49, "the staged moments work on D2Q49");
    const auto& e = PrecisionTraits<T>::e();
    T rho = T(0), rho_compensation = T(0), jx = T(0), jy = T(0), Ef = T(0);
LATTICE_UNROLL
    for (int i = 0; i < Q; ++i) {
        const T f = f_at(i);
        if constexpr (debug) {
            if (isinf(f)) DEVICE_ASSERT(0 && "ldg loaded inf \n");
            if (isnan(f)) DEVICE_ASSERT(0 && "ldg loaded nan \n");
        }
        if constexpr (std::is_same_v<T, float>) {
            kahanAdd(rho, rho_compensation, f);
        } else {
            rho += f;
        }
        jx += f * e[i][0];
        jy += f * e[i][1];
        Ef += f * (e[i][3] + e[i][4]);
    }
    const T q = T(1) / rho;
    const T ux = jx * q;
    const T uy = jy * q;
    const T kinetic = rho * (ux * ux + uy * uy);
    T Eg = T(0);
LATTICE_UNROLL
    for (int i = 0; i < Q; ++i) Eg += g_at(i);
    cell.density = rho;
    cell.ux = ux;
    cell.uy = uy;
    cell.temperature = ((Ef - kinetic) + Eg) / (rho * T(2) * static_cast<T>(CV_DEVICE));
    cell.energy = Ef + Eg;
}

// Staged record: the kernel's shared arrays of the 49 f planes and 49 g planes.
template <class T, class T4, int Q, int K, bool debug>
__device__ __forceinline__ void getCellPropertiesDual(const T* const* f_planes, const T* const* g_planes,
                                                      const SystemVariables<T4, Q, K>* /*vars*/, Properties<T>& cell,
                                                      std::int64_t index)
{
    stagedCellMoments<T, Q, debug>([&](int i) { return f_planes[i][index]; },
                                   [&](int i) { return g_planes[i][index]; }, cell);
}

// The same moments of populations held in arrays (what an edge line sends).
template <class T, int Q>
__device__ __forceinline__ void getCellPropertiesDual(const T (&f)[Q], const T (&g)[Q], Properties<T>& cell)
{
    stagedCellMoments<T, Q, false>([&](int i) { return f[i]; }, [&](int i) { return g[i]; }, cell);
}

// Copies the 49 f and 49 g of a source cell (population-array record) into the
// caller's arrays; computes no moments.
template <class T, class T4>
__device__ __forceinline__ void getCellProperties_shiftedDual(const Variables<T4, T4>* vars, Properties<T>& /*cell*/,
                                                              std::int64_t source, std::int64_t N, T (&f)[49],
                                                              T (&g)[49])
{
    const T* dist = reinterpret_cast<const T*>(vars->dist.data);
LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        f[i] = dist[address64(source, i, N)];
        g[i] = dist[address64(source, 49 + i, N)];
    }
}

// The same on the staged record.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void getCellProperties_shiftedDual(const T* const* f_planes, const T* const* g_planes,
                                                              const SystemVariables<T4, Q, K>* /*vars*/,
                                                              Properties<T>& /*cell*/, std::int64_t source,
                                                              T (&f)[Q], T (&g)[Q])
{
LATTICE_UNROLL
    for (int i = 0; i < Q; ++i) {
        f[i] = f_planes[i][source];
        g[i] = g_planes[i][source];
    }
}

}  // namespace Pipeline2D
