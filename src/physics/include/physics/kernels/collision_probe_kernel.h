/*
 * One thread handles one cell. It gathers the f plane pointers, reads the cell state and its
 * warm-start multipliers, and runs the fused equilibrium and the relaxation. It then writes the
 * results to fieldBuffer.
 */
#pragma once
// Definition of the collision probe; included only by its instantiation files.

#include <cstdint>

#include "physics/kernels/collision_probe.h"
#include "physics/model/entropy/relaxation.h"
#include "physics/model/equilibrium/equilibrium_fused.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/cell_state.h"
#include "physics/model/generics/moments.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/generics/unroll.h"

namespace Pipeline2D {

template <class T, class T4, bool bisectOnly>
__global__ void collision_probe_kernel(dim3 dims, Variables<T4, T4>* vars, SolverParams params)
{
    const unsigned int x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int y = blockIdx.y * blockDim.y + threadIdx.y;
    // Threads outside the lattice leave early, so the grid may be larger than the lattice.
    if (x >= dims.x || y >= dims.y) return;
    // Both values are 64-bit so plane offsets do not overflow 32 bits on large lattices.
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t cell = static_cast<std::int64_t>(dims.x) * y + x;

    const T* dist = reinterpret_cast<const T*>(vars->dist.data);
    const T* f_planes[49];
    LATTICE_UNROLL
    for (int i = 0; i < 49; ++i) f_planes[i] = dist + address64(0, i, N);

    Properties<T> p;
    getCellPropertiesDual(vars, p, cell, N);
    T l[4];
    getMultipliers(reinterpret_cast<const T*>(vars->fields.data), l, cell, N);
    T f[49], feq[49];
    // bounds.z carries the equilibrium's iteration count, stored in plane 6 below.
    const Vec3<T> bounds = equilibriumGenericDualFused<T, T, T4, 49, 8, false>(l, p, f_planes, cell, f, feq);
    const Vec2<T> alpha = relaxEntropyBSFLOAT<T, T, 49, bisectOnly>(p, bounds, f, feq, cell, &params);

    T* out = reinterpret_cast<T*>(vars->fieldBuffer.data);
    // Reading from fields and writing to fieldBuffer means no cell overwrites another thread's
    // input.
    setMultipliers(out, l, cell, N);
    writeStatePlanes(out, p, cell, N);
    out[address64(cell, 6, N)] = bounds.z;
    out[address64(cell, 7, N)] = alpha.x;
}

}  // namespace Pipeline2D
