/*
 * Per-cell bodies of the population-array kernels. Each function takes one cell's x, y and works
 * out its flat index idx = dims.x*y + x and the plane stride N = dims.x*dims.y.
 * populationArrayStep runs one two-population step. Open edge columns are copied and streamed
 * without collision, wedge cells go through the free-slip wedge code, and interior cells solve
 * their equilibrium starting from the multipliers in fields. Interior cells then relax
 * entropically, stage the state and store multipliers in fieldBuffer. singlePopulationStep and
 * singlePopulationInit serve the single-population kernels from the rest state.
 * populationArrayInit fills both population and field buffers from the constant-flow initial
 * condition.
 */
#pragma once
// One cell of the population-array kernels (kernels/population_array.h).

#include <cstdint>
#include <limits>

#include "config/solver_typedefs.h"
#include "physics/model/boundaries/wedge_population_array.h"
#include "physics/model/entropy/relaxation.h"
#include "physics/model/equilibrium/equilibrium_evaluate.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/equilibrium/equilibrium_single.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/cell_state.h"
#include "physics/model/generics/moments.h"
#include "physics/model/generics/moments_single.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/generics/properties.h"
#include "physics/model/initial/constant_flow.h"
#include "physics/model/streaming/population_array_writers.h"
#include "physics/model/streaming/record_planes.h"
#include "platform/device.h"

namespace Pipeline2D {

// Columns copied whole at the open edges: x > nx - 4 from four columns in,
// x < 3 from three columns in.
inline constexpr int OPEN_RIGHT_SOURCE = 4;
inline constexpr int OPEN_LEFT_SOURCE = 3;
// Relaxation factors above this one are not applied to band cells.
inline constexpr double BAND_RELAXATION_CAP = 2.0;

template <class T, class T4, bool debug>
__device__ __forceinline__ void populationArrayStep(const Variables<T4, T4>* vars, const SolverParams* params, int x,
                                                    int y, dim3 dims)
{
    const int nx = static_cast<int>(dims.x);
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    T* field_out = scalars<T>(vars->fieldBuffer);
    T l[4], f[49], g[49], feq[49];
    Properties<T> cell;
    getMultipliers(scalars<T>(vars->fields), l, idx, N);
    getCellPropertiesDual(vars, cell, idx, N);

    // Example with nx = 100: columns 97..99 copy from idx - 4 (columns 93..95), and columns 0..2
    // copy from idx + 3 (columns 3..5). The right test writes 4 literally, so it must stay equal
    // to OPEN_RIGHT_SOURCE.
    if (x > nx - 4 || x < 3) {
        const std::int64_t source = x > nx - 4 ? idx - OPEN_RIGHT_SOURCE : idx + OPEN_LEFT_SOURCE;
        getCellProperties_shiftedDual(vars, cell, source, N, f, g);
        stream_nocollision(f, g, vars, idx, x, y, dims, N);
        return;
    }

    Vec3<T> bounds{};
    // flags.y (band) is tested before flags.x, so a cell flagged both takes the band path. flags.x
    // alone marks a solid cell.
    const Vec2<bool> flags = wedge_freeslip_bc(bounds, f, g, feq, l, cell, vars, x, y, idx, N, dims, params);
    if (flags.y) {
        bounds = evalEquilibriumNOLOAD(l, cell, f, feq);
        const T alpha = relaxEntropyBS<T, T, 49, debug>(cell, bounds, f, feq, idx, params).x;
        stage_fields(vars, cell, idx, N, params);
        setMultipliers(field_out, l, idx, N);
        // A band cell's relaxation factor is clamped, so an alpha of 2.3 is applied as 2.0, while
        // smaller values pass unchanged.
        streamDual1(f, g, feq, vars, cell, fmin(alpha, static_cast<T>(BAND_RELAXATION_CAP)), idx, x, y, dims, N,
                    params);
        return;
    }
    if (flags.x) {
        const T nan = std::numeric_limits<T>::quiet_NaN();
        // Solid cells write NaN to field planes 0..5, so their multipliers and state hold no
        // numbers. They also stream NaN populations, and band cells rebuild any population that
        // arrives as NaN.
        for (int p = 0; p <= 5; ++p) field_out[address64(idx, p, N)] = nan;
        for (T& v : feq) v = nan;
        stream_basic_slipBoundary(feq, vars, cell, idx, x, y, dims, N);
        return;
    }

    // The multipliers l are solved in place, starting from the values getMultipliers loaded from
    // the previous step's fields. evalEquilibrium then gives the bounds that the entropic
    // bisection searches within.
    equilibriumGenericDual<T, T, 49, debug>(l, cell, idx);
    bounds = evalEquilibrium(l, vars, cell, idx, N, f, feq);
    const T alpha = relaxEntropyBS<T, T, 49, debug>(cell, bounds, f, feq, idx, params).x;
    stage_fields(vars, cell, idx, N, params);
    setMultipliers(field_out, l, idx, N);  // after the pressure and Mach: the warm start of the next step
    streamDual(f, feq, vars, cell, alpha, idx, x, y, dims, N, params);
}

// Left-edge state of the single-population kernel: rest, sum f |c|^2 = 2.
template <class T>
__device__ __forceinline__ void singlePopulationRest(Properties<T>& cell)
{
    cell.density = T(1);
    cell.ux = T(0);
    cell.uy = T(0);
    cell.energy = T(2);
}

// Example with nx = 100: columns 91..99 take their moments from column 90 of the same row.
inline constexpr int SINGLE_RIGHT_SOURCE_COLUMNS = 10;

template <class T, class T4>
__device__ __forceinline__ void singlePopulationStep(const Variables<T4, T4>* vars, int x, int y, dim3 dims)
{
    const int nx = static_cast<int>(dims.x);
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    T f[49], feq[49];
    Properties<T> cell;
    getCellProperties<T, T4, true>(f, vars->dist, cell, idx, N);
    if (x > nx - SINGLE_RIGHT_SOURCE_COLUMNS) {
        T shifted[49];
        // Only cell is used after this call; the populations written to shifted are not read
        // again.
        getCellProperties_shifted(shifted, vars->dist, cell,
                                  static_cast<std::int64_t>(dims.x) * y + (nx - SINGLE_RIGHT_SOURCE_COLUMNS), N);
    } else if (x < 3) {
        singlePopulationRest(cell);
    }
    // A cell that wedge reports as handled skips the equilibrium solve.
    if (wedge(f, feq, vars, x, y, idx, N, dims)) return;
    // The multipliers start at zero every step, so this path never warm-starts.
    T l[4] = {T(0), T(0), T(0), T(0)};
    equilibriumGeneric<T, 49>(l, cell);
}

template <class T, class T4, int Q>
__device__ __forceinline__ void singlePopulationInit(const Variables<T4, T4>* vars, int x, int y, dim3 dims)
{
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    Properties<T> cell;
    singlePopulationRest(cell);
    T l[4] = {T(0), T(0), T(0), T(0)};
    equilibriumGeneric<T, Q>(l, cell);
    T* fields = scalars<T>(vars->fields);
    setMultipliers(fields, l, idx, N);
    T feq[49];
    // Entries from Q to 48 are zeroed, so a 21-velocity run carries defined values in the full
    // 49-entry array.
    for (int i = 0; i < 49; ++i) feq[i] = i < Q ? _equilibriumFunction(l, cell, i) : T(0);
    T* dist = scalars<T>(vars->dist);
    for (int i = 0; i < Q; ++i) dist[address64(idx, i, N)] = feq[i];
    // The same equilibrium is passed as both arguments with factor 0, which writes the streamed
    // copy into distBuffer.
    stream<Q>(feq, feq, vars, T(0), idx, x, y, dims, N);
    // This runs after setMultipliers, so plane 1 of fields ends up holding zero rather than the
    // value just stored.
    fields[address64(idx, 1, N)] = T(0);
}

template <class T, class T4>
__device__ __forceinline__ void populationArrayInit(const Variables<T4, T4>* vars, const SolverParams* params, int x,
                                                    int y, dim3 dims)
{
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t idx = static_cast<std::int64_t>(dims.x) * y + x;
    Properties<T> cell;
    InitialConditions::constant_flow(cell, x, y, dims, params);
    T l[4], f[49], g[49];
    startingEquilibrium(cell, l, f, g);
    T* dist = scalars<T>(vars->dist);
    T* dist_next = scalars<T>(vars->distBuffer);
    for (int i = 0; i < 49; ++i) {
        // f sits in planes 0..48 and g in planes 49..97. Both buffers get the same values, so the
        // first step reads the same populations whichever buffer the host swaps in.
        dist[address64(idx, i, N)] = dist_next[address64(idx, i, N)] = f[i];
        dist[address64(idx, 49 + i, N)] = dist_next[address64(idx, 49 + i, N)] = g[i];
    }
    // Both field buffers: the starting multipliers and the state, so the first
    // step's warm start and image points read what the initialisation set.
    T* fields = scalars<T>(vars->fields);
    stage_fields(vars, cell, idx, N, params);
    setMultipliers(scalars<T>(vars->fieldBuffer), l, idx, N);
    setMultipliers(fields, l, idx, N);
    writeStatePlanes(fields, cell, idx, N);

    const Vec2<bool> flags =
        classifyWedge(populationArrayWedgeFrame<T>(x, y, dims, params), POPULATION_ARRAY_BAND_WIDTH);
    // Only solid cells (wedge but not band) have their state planes 2..5 set to NaN, and only
    // here, after stage_fields and writeStatePlanes. Running it earlier would let those writes
    // overwrite the NaN. Planes 0..1 keep the starting multipliers.
    if (flags.x && !flags.y) {
        const T nan = std::numeric_limits<T>::quiet_NaN();
        T* field_out = scalars<T>(vars->fieldBuffer);
        for (int p = 2; p <= 5; ++p) field_out[address64(idx, p, N)] = fields[address64(idx, p, N)] = nan;
    }
}

}  // namespace Pipeline2D
