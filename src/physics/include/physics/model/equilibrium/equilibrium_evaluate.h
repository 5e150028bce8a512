#pragma once
// Equilibrium populations from given multipliers (no iteration), loading the
// cell's populations on the way where asked. The forms that measure the
// relaxation bounds return (0.999 alpha_max, deviation, 0) with
//   a_i = -f_i / (f_eq,i - f_i);  alpha_max = min a_i over 0 <= a_i (start 1e9);
//   deviation = max |f_eq,i - f_i| / f_eq,i (start 0); NaN a_i are skipped.
// The others return (0, 0, 0).

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/unroll.h"
#include "physics/model/generics/vectors.h"
#include "platform/device.h"

namespace Pipeline2D {

// Bounds of the line f + a (f_eq - f) over the velocities.
template <class T>
struct RelaxationBounds {
    T alpha_max = T(1e9);
    T deviation = T(0);

    __device__ __forceinline__ void add(T f, T feq)
    {
        const T a = -f / (feq - f);
        if (isnan(a)) return;
        if (a >= T(0) && a < alpha_max) alpha_max = a;
        deviation = fmax(deviation, fabs(feq - f) / feq);
    }
    __device__ __forceinline__ Vec3<T> result() const
    {
        return Vec3<T>{static_cast<T>(0.999f) * alpha_max, deviation, T(0)};
    }
};

// Population-array record, f only: f from dist plane i.
template <class T, class T4>
__device__ __forceinline__ Vec3<T> evalEquilibrium(const T (&l)[4], const Variables<T4, T4>* vars,
                                                   const Properties<T>& cell, std::int64_t index, std::int64_t N,
                                                   T (&f)[49], T (&feq)[49])
{
    const T* dist = reinterpret_cast<const T*>(vars->dist.data);
    RelaxationBounds<T> bounds;
    LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        f[i] = dist[address64(index, i, N)];
        feq[i] = _equilibriumFunction(l, cell, i);
        bounds.add(f[i], feq[i]);
    }
    return bounds.result();
}

// Population-array record, f and g (planes i and 49 + i).
template <class T, class T4>
__device__ __forceinline__ Vec3<T> evalEquilibrium(const T (&l)[4], const Variables<T4, T4>* vars,
                                                   const Properties<T>& cell, std::int64_t index, std::int64_t N,
                                                   T (&f)[49], T (&g)[49], T (&feq)[49])
{
    const T* dist = reinterpret_cast<const T*>(vars->dist.data);
    LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        f[i] = dist[address64(index, i, N)];
        g[i] = dist[address64(index, 49 + i, N)];
        feq[i] = _equilibriumFunction(l, cell, i);
    }
    return Vec3<T>{T(0), T(0), T(0)};
}

// Staged record, constant weights: f from dist[i], g from dist[49 + i].
template <class T, class T4, int Q, int K>
__device__ __forceinline__ Vec3<T> evalEquilibrium(const T (&l)[4], const SystemVariables<T4, Q, K>* vars,
                                                   const Properties<T>& cell, std::int64_t index, T (&f)[Q], T (&g)[Q],
                                                   T (&feq)[Q])
{
    LATTICE_UNROLL
    for (int i = 0; i < Q; ++i) {
        f[i] = reinterpret_cast<const T*>(vars->dist[i].data)[index];
        g[i] = reinterpret_cast<const T*>(vars->dist[Q + i].data)[index];
        feq[i] = _equilibriumFunction(l, cell, i);
    }
    return Vec3<T>{T(0), T(0), T(0)};
}

// Staged record, per-cell weights (shared rows W, the thread's slot), with bounds.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ Vec3<T> evalEquilibrium(const T (&l)[4], const T (*W)[WEIGHT_ROW_LENGTH], int slot,
                                                   const SystemVariables<T4, Q, K>* vars, const Properties<T>& cell,
                                                   std::int64_t index, T (&f)[Q], T (&g)[Q], T (&feq)[Q])
{
    RelaxationBounds<T> bounds;
    for (int i = 0; i < Q; ++i) {
        f[i] = reinterpret_cast<const T*>(vars->dist[i].data)[index];
        g[i] = reinterpret_cast<const T*>(vars->dist[Q + i].data)[index];
        feq[i] = _equilibriumFunction(l, W, cell, i, slot);
        bounds.add(f[i], feq[i]);
    }
    return bounds.result();
}

// f given by the caller; fills f_eq (constant weights) and measures the bounds.
template <class T>
__device__ __forceinline__ Vec3<T> evalEquilibriumNOLOAD(const T (&l)[4], const Properties<T>& cell,
                                                         const T (&f)[49], T (&feq)[49])
{
    RelaxationBounds<T> bounds;
    LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) {
        feq[i] = _equilibriumFunction(l, cell, i);
        bounds.add(f[i], feq[i]);
    }
    return bounds.result();
}

}  // namespace Pipeline2D
