#pragma once
// Obstacles of the population-array kernels (kernels/population_array.h).
//
//   wedge_freeslip_bc (Variables)  the analytic wedge with a 6-cell band; the
//       relative position is formed in double and rounded to float; band cells
//       rebuild their state from the face projection of wedge_geometry.h (the
//       one image point that fits every wedge angle), as on the staged record.
//   wedge                          the fixed wedge of the single-population kernel
//       (nose at (nx/3, ny/2), 173 cells long, 200 cells high at the base): an
//       inside cell bounces every population back to the opposite velocity,
//       marks fields planes 0..4 NaN and streams periodically.

#include <cstdint>
#include <limits>

#include "config/solver_typedefs.h"
#include "physics/model/boundaries/band_reconstruction.h"
#include "physics/model/boundaries/band_state.h"
#include "physics/model/boundaries/field_sampling.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/equilibrium/equilibrium_evaluate.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/cell_state.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/generics/properties.h"
#include "physics/model/streaming/population_array_writers.h"
#include "physics/model/streaming/record_planes.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int POPULATION_ARRAY_BAND_WIDTH = 6;

template <class T>
__host__ __device__ __forceinline__ WedgeFrame<T> populationArrayWedgeFrame(int x, int y, dim3 dims,
                                                                           const SolverParams* params)
{
    WedgeFrame<T> w;
    w.X = static_cast<T>(static_cast<float>(x - roundedProduct(params->noseX, static_cast<double>(dims.x))));
    w.Y = static_cast<T>(static_cast<float>(y - roundedProduct(params->noseY, static_cast<double>(dims.y))));
    w.W = static_cast<T>(params->width);
    w.h0 = static_cast<T>(params->height) * T(0.5);
    return w;
}

template <class T, class T4>
__device__ __forceinline__ Vec2<bool> wedge_freeslip_bc(Vec3<T>& /*bounds*/, T (&f)[49], T (&g)[49], T (&feq)[49],
                                                        T (&l)[4], Properties<T>& cell, const Variables<T4, T4>* vars,
                                                        int x, int y, std::int64_t idx, std::int64_t N, dim3 dims,
                                                        const SolverParams* params)
{
    const WedgeFrame<T> w = populationArrayWedgeFrame<T>(x, y, dims, params);
    const Vec2<bool> flags = classifyWedge(w, POPULATION_ARRAY_BAND_WIDTH);
    if (!flags.y) return flags;

    const T* fields = scalars<T>(vars->fields);
    getMultipliers(fields, l, idx, N);
    Vec2<T> u_slip;
    const Vec10<T> s = bandState(fields, wedgeImageOffset(w), x, y, N, dims, cell, u_slip);
    writeStatePlanes(scalars<T>(vars->fieldBuffer), cell, idx, N);
    equilibriumGenericDual<T, T, 49, false>(l, cell, idx);
    evalEquilibrium(l, vars, cell, idx, N, f, g, feq);
    reconstructMissing(s, u_slip, static_cast<T>(params->beta), ConstantWeights<T>{}, feq, f, g);
    return flags;
}

// Opposite velocity within the shells 1..8, 9..24 and 25..48.
__host__ __device__ __forceinline__ int oppositeVelocity(int i)
{
    if (i == 0) return 0;
    if (i <= 8) return 9 - i;
    if (i <= 24) return 33 - i;
    return 73 - i;
}

// The fixed wedge of the single-population kernel: X = x - nx/3,
// inside for 0 <= X <= 173 and |y - ny/2| <= 100 X / 173.
inline constexpr int FIXED_WEDGE_LENGTH = 173;
inline constexpr int FIXED_WEDGE_HALF_HEIGHT = 100;

__host__ __device__ __forceinline__ bool insideFixedWedge(int x, int y, dim3 dims)
{
    const int X = x - static_cast<int>(dims.x / 3);
    const int dy = y - static_cast<int>(dims.y / 2);
    const int ady = dy < 0 ? -dy : dy;
    return X >= 0 && X <= FIXED_WEDGE_LENGTH &&
           static_cast<double>(ady) <= static_cast<double>(FIXED_WEDGE_HALF_HEIGHT) * X / FIXED_WEDGE_LENGTH;
}

template <class T, class T4>
__device__ __forceinline__ bool wedge(T (&f)[49], T (&/*feq*/)[49], const Variables<T4, T4>* vars, int x, int y,
                                      std::int64_t idx, std::int64_t N, dim3 dims)
{
    if (!insideFixedWedge(x, y, dims)) return false;
    T bounced[49];
    for (int i = 0; i < 49; ++i) bounced[i] = f[oppositeVelocity(i)];
    for (int i = 0; i < 49; ++i) f[i] = bounced[i];
    T* fields = scalars<T>(vars->fields);
    for (int p = 0; p <= 4; ++p) fields[address64(idx, p, N)] = std::numeric_limits<T>::quiet_NaN();
    stream_basic_bc(f, vars, idx, x, y, dims, N);
    return true;
}

}  // namespace Pipeline2D
