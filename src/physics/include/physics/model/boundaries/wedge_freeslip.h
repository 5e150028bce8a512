#pragma once
// Free-slip obstacles of the staged kernels. Each routine classifies the cell
// and returns the flags (x: the cell belongs to the obstacle, y: it is a band
// cell); for a band cell it also leaves the band state in the properties, its
// multipliers in l, the cell's current f and g in the arrays (NaN populations
// rebuilt) and f_eq of the band state, and writes fieldBuffer planes 2..5.
//
//   wedge_freeslip_bc          analytic wedge, constant weights
//   wedge_freeslip_bc (rows)   analytic wedge, per-cell weights: the band cell
//                              writes the weights of its band temperature into
//                              its column of the shared rows first
//   wedge_freeslip_frommask    the obstacle of the boundary mask: kind 1 with a
//                              normal index is a band cell whose image offset is
//                              normals[index]; a word without an index, of kind
//                              3, 5 or 7, or whose index has no normal is solid;
//                              every other word (kind 0 or 2 with an index,
//                              the all-zero word) is a bulk cell.

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/boundaries/band_reconstruction.h"
#include "physics/model/boundaries/band_state.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "physics/model/boundaries/field_sampling.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/equilibrium/equilibrium_evaluate.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/vectors.h"
#include "physics/model/streaming/record_planes.h"
#include "physics/model/streaming/staged_writers.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr unsigned MASK_NO_INDEX = 0xFFFFFFu;
inline constexpr unsigned MASK_KIND_WALL = 1;

// The mask-driven obstacle's flags of a mask word (solid, wall cell); a wall
// cell is kind 1 with the index of one of the normals (normals_bytes long).
// Kinds 3, 5 and 7 carry no wall data, and a wall word whose normal is missing
// has no image point: both are solid like a word without an index.
__host__ __device__ __forceinline__ Vec2<bool> maskCellFlags(unsigned word, std::uint64_t normals_bytes)
{
    const unsigned kind = word >> 29;
    const unsigned index = word & MASK_NO_INDEX;
    const bool indexed = index != MASK_NO_INDEX;
    const std::uint64_t normal_count = normals_bytes / sizeof(Vec2<float>);
    if (kind == MASK_KIND_WALL && indexed && index < normal_count) return Vec2<bool>{false, true};
    return Vec2<bool>{!indexed || (kind & 1u) != 0, false};
}

// Constant-weight band cell with the given image offset.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ void rebuildBandCell(Vec2<T> offset, T (&f)[Q], T (&g)[Q], T (&feq)[Q], T (&l)[4],
                                                Properties<T>& cell, const SystemVariables<T4, Q, K>* sys, int x,
                                                int y, std::int64_t idx, std::int64_t N, dim3 dims,
                                                const SolverParams* params)
{
    const T* fields = scalars<T>(sys->fields);
    getMultipliers(fields, l, idx, N);
    Vec2<T> u_slip;
    const Vec10<T> sample = bandState(fields, offset, x, y, N, dims, cell, u_slip);
    stage_fields(sys, cell, idx, N);
    equilibriumGenericDual<T, T, Q, false>(l, cell, idx);
    evalEquilibrium(l, sys, cell, idx, f, g, feq);
    reconstructMissing(sample, u_slip, static_cast<T>(params->beta), ConstantWeights<T>{}, feq, f, g);
}

template <class T, class T4, int Q, int K>
__device__ __forceinline__ Vec2<bool> wedge_freeslip_bc(Vec3<T>& /*bounds*/, T (&f)[Q], T (&g)[Q], T (&feq)[Q],
                                                        T (&l)[4], Properties<T>& cell,
                                                        const SystemVariables<T4, Q, K>* sys, int x, int y,
                                                        std::int64_t idx, std::int64_t N, dim3 dims,
                                                        const SolverParams* params)
{
    const WedgeFrame<T> w = wedgeFrame<T>(x, y, dims, params);
    const Vec2<bool> flags = classifyWedge(w, WEDGE_BAND_WIDTH);
    if (!flags.y) return flags;
    rebuildBandCell(wedgeImageOffset(w), f, g, feq, l, cell, sys, x, y, idx, N, dims, params);
    return flags;
}

template <class T, class T4, int Q, int K>
__device__ __forceinline__ Vec2<bool> wedge_freeslip_frommask(Vec3<T>& /*bounds*/, T (&f)[Q], T (&g)[Q], T (&feq)[Q],
                                                              T (&l)[4], Properties<T>& cell,
                                                              const SystemVariables<T4, Q, K>* sys, int x, int y,
                                                              std::int64_t idx, std::int64_t N, dim3 dims,
                                                              const SolverParams* params)
{
    if (sys->boundary_mask.data == nullptr) return Vec2<bool>{false, false};  // no mask: every cell ordinary
    const unsigned word = static_cast<unsigned>(sys->boundary_mask.data[idx]);
    const Vec2<bool> flags = maskCellFlags(word, sys->normals.size);
    if (flags.y) {
        const Vec2<float> n = sys->normals.data[word & MASK_NO_INDEX];
        rebuildBandCell(Vec2<T>{static_cast<T>(n.x), static_cast<T>(n.y)}, f, g, feq, l, cell, sys, x, y, idx, N, dims,
                        params);
    }
    return flags;
}

// The temperature-dependent kernel's open edge columns carry copies of columns
// further in, not a flow of their own: its band cells sample their image
// points, and the differences around the corners, only in columns that collide.
inline constexpr int OPEN_EDGE_SAMPLING_MARGIN = EDGE_LINES_PER_SIDE + 1;

// Per-cell weights: ws and ws_inv are the block's shared rows W0..W3 and their
// reciprocals, t the thread's column. Returns in bounds the positivity bound and
// the largest relative deviation of the band cell's f from f_eq.
template <class T, class T4, int Q, int K>
__device__ __forceinline__ Vec2<bool> wedge_freeslip_bc(T (*ws)[WEIGHT_ROW_LENGTH], T (*ws_inv)[WEIGHT_ROW_LENGTH],
                                                        Vec3<T>& bounds, T (&f)[Q], T (&g)[Q], T (&feq)[Q], T (&l)[4],
                                                        Properties<T>& cell, const SystemVariables<T4, Q, K>* sys,
                                                        int x, int y, std::int64_t idx, std::int64_t N, dim3 dims,
                                                        const SolverParams* params, int t)
{
    const WedgeFrame<T> w = wedgeFrame<T>(x, y, dims, params);
    const Vec2<bool> flags = classifyWedge(w, WEDGE_BAND_WIDTH);
    if (!flags.y) return flags;

    const T* fields = scalars<T>(sys->fields);
    getMultipliers(fields, l, idx, N);
    // A base in or beyond the open edge columns has no flow behind it on the
    // lattice to mirror: the band cells near it take the nearer face's image point.
    const T behind_base = static_cast<T>(x) + (w.W - w.X + T(1));
    const bool mirror_base =
        behind_base <= static_cast<T>(static_cast<int>(dims.x) - 1 - OPEN_EDGE_SAMPLING_MARGIN);
    const Vec2<T> offset = wedgeImageOffset(w, mirror_base);
    Vec2<T> u_slip;
    const Vec10<T> sample = bandState(fields, offset, x, y, N, dims, cell, u_slip, OPEN_EDGE_SAMPLING_MARGIN);
    stage_fields(sys, cell, idx, N);

    setCellWeights(ws, ws_inv, t, cell.temperature);
    // The stored multipliers are those of the cell's last state. Where the band
    // state lies far from it (the first step, an image point whose flow the
    // free-slip projection stops) the capped Newton solve from them runs away;
    // it then starts again from the Maxwellian of the band state.
    if (equilibriumGenericDual<T, T, Q, false>(l, ws, t, cell, idx) >= GENERIC_CAP_CELL_WEIGHTS ||
        !(isfinite(l[0]) && isfinite(l[1]) && isfinite(l[2]) && isfinite(l[3]))) {
        cellWeightMaxwellian(cell, l);
        equilibriumGenericDual<T, T, Q, false>(l, ws, t, cell, idx);
    }
    bounds = evalEquilibrium(l, ws, t, sys, cell, idx, f, g, feq);
    reconstructMissing(sample, u_slip, static_cast<T>(params->beta), CellWeights<T>{ws, ws_inv, t}, feq, f, g);
    return flags;
}

}  // namespace Pipeline2D
