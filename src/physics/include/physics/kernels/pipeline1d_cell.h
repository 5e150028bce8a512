#pragma once
// The work of one D1Q7 cell in the one-dimensional kernels. Buffers are planes
// of N doubles: dist and distBuffer hold f_i in plane i and g_i in plane 7 + i
// (the single-population kernels use planes 0-6 only); fields holds density,
// velocity, temperature and gauge pressure. Streaming addresses cells by x
// alone (the lattice has one row).

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/kernels/initialization1d.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/equilibrium/equilibrium1d.h"
#include "physics/model/equilibrium/equilibrium_single.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/moments1d.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/unroll.h"
#include "platform/device.h"

namespace Pipeline1D {

// Gauge pressure in pascal of a lattice state: rho_ref R T_ref (T T_MAX) rho -
// 1e5 with the reference gas of the acoustic case (the two fractional constants
// are single-precision values); the initial state's lattice temperature is the
// gas's over T_MAX.
template <class T>
__device__ __forceinline__ T gaugePressure(T rho, T temperature)
{
    const T scale = ((rho * T(1.1889480352401733)) * T(287.0580139160156)) * T(293);
    return fma(scale, temperature * static_cast<T>(T_MAX), T(-100000));
}

template <class T>
__device__ __forceinline__ void writeFields1D(T* fields, std::int64_t cell, std::int64_t N, const Properties<T>& p)
{
    fields[address64(cell, 0, N)] = p.density;
    fields[address64(cell, 1, N)] = p.ux;
    fields[address64(cell, 2, N)] = p.temperature;
    fields[address64(cell, 3, N)] = gaugePressure(p.density, p.temperature);
}

// f_i of a cell: planes 0-6.
template <class T>
__device__ __forceinline__ void loadCell1D(const T* dist, std::int64_t cell, std::int64_t N, T (&f)[7])
{
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) f[i] = dist[address64(cell, i, N)];
}

// f_i and g_i of a cell: planes i and 7 + i.
template <class T>
__device__ __forceinline__ void loadCell1D(const T* dist, std::int64_t cell, std::int64_t N, T (&f)[7], T (&g)[7])
{
    loadCell1D(dist, cell, N, f);
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) g[i] = dist[address64(cell, 7 + i, N)];
}

// Open edges of the single-population step: the four left columns take the
// populations of column 4 and the columns right of nx - 4 those of column
// nx - 4. Loads the populations the cell at x collides and streams; edge cells
// read their source column instead of having it written into dist, so no
// thread reads populations that another thread writes. On lattices too short
// to hold a source column the cell keeps its own.
template <class T>
__device__ __forceinline__ void recnstruct_boundaries(const T* dist, std::int64_t x, std::int64_t nx, std::int64_t N,
                                                      T (&f)[7])
{
    std::int64_t source = x;
    if (x < 4 && nx > 4) {
        source = 4;
    } else if (x > nx - 4 && nx >= 4) {
        source = nx - 4;
    }
    loadCell1D(dist, source, N, f);
}

// Column x + c, wrapped periodically on nx columns (|c| <= 3 <= nx).
__device__ __forceinline__ std::int64_t periodicColumn(std::int64_t x, int c, std::int64_t nx)
{
    std::int64_t xd = x + c;
    if (xd < 0) xd += nx;
    if (xd >= nx) xd -= nx;
    return xd;
}

// f + 2 beta (f_eq - f) as one fused multiply-add.
template <class T>
__device__ __forceinline__ T relax1D(T f, T feq, T omega)
{
    return fma(omega, feq - f, f);
}

// Relaxes both populations with the fixed factor 2 beta and pushes them to the
// periodic neighbour x + c_i of distBuffer.
template <class T>
__device__ __forceinline__ void stream1D(const T (&f)[7], const T (&g)[7], const T (&feq)[7],
                                         const Properties<T>& cell, std::int64_t x, std::int64_t nx, std::int64_t N,
                                         T* distBuffer, double beta)
{
    const T omega = static_cast<T>(beta + beta);
    const T g_factor = T(2) * static_cast<T>(CV_DEVICE) - T(1);
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) {
        const T geq = cell.temperature * (feq[i] * g_factor);
        const std::int64_t xd = periodicColumn(x, e[i][0], nx);
        distBuffer[address64(xd, i, N)] = relax1D(f[i], feq[i], omega);
        distBuffer[address64(xd, 7 + i, N)] = relax1D(g[i], geq, omega);
    }
}

// The single-population form: f alone, planes 0-6.
template <class T>
__device__ __forceinline__ void stream1D(const T (&f)[7], const T (&feq)[7], std::int64_t x, std::int64_t nx,
                                         std::int64_t N, T* distBuffer, double beta)
{
    const T omega = static_cast<T>(beta + beta);
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) {
        distBuffer[address64(periodicColumn(x, e[i][0], nx), i, N)] = relax1D(f[i], feq[i], omega);
    }
}

// Equilibrium populations of the Gaussian pulse in dist and distBuffer, and the
// fields of the state read back from dist.
template <class T>
__device__ __forceinline__ void initCell1D(std::int64_t x, std::int64_t cell, std::int64_t N, T* dist, T* distBuffer,
                                           T* fields, const SolverParams& params)
{
    const Properties<T> state = InitialConditions::gaussian_acoustics1D<T>(x, params);
    T l[3];
    equilibriumDual(l, state);
    const T g_factor = T(2) * static_cast<T>(CV_DEVICE) - T(1);
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) {
        const T fi = _equilibriumFunction1D(l, state, i);
        const T gi = state.temperature * (fi * g_factor);
        dist[address64(cell, i, N)] = fi;
        dist[address64(cell, 7 + i, N)] = gi;
        distBuffer[address64(cell, i, N)] = fi;
        distBuffer[address64(cell, 7 + i, N)] = gi;
    }
    T f[7], g[7];
    loadCell1D(dist, cell, N, f, g);
    Properties<T> p;
    getCellProperties1D(f, g, p);
    writeFields1D(fields, cell, N, p);
}

// One lattice step of a cell: moments, equilibrium from scratch, fields, and
// relaxation with streaming into distBuffer.
template <class T>
__device__ __forceinline__ void stepCell1D(std::int64_t x, std::int64_t nx, std::int64_t cell, std::int64_t N,
                                           const T* dist, T* distBuffer, T* fields, const SolverParams& params)
{
    T f[7], g[7];
    loadCell1D(dist, cell, N, f, g);
    Properties<T> p;
    getCellProperties1D(f, g, p);
    T l[3];
    equilibriumDual(l, p);
    T feq[7];
    evalEquilibriumDual(l, p, feq);
    writeFields1D(fields, cell, N, p);
    stream1D(f, g, feq, p, x, nx, N, distBuffer, params.beta);
}

// Single-population initialisation: the equilibrium of the lattice's own pulse
// (two multipliers, density and momentum) in planes 0-6 of dist and
// distBuffer, and the fields of the state read back from dist.
template <class T>
__device__ __forceinline__ void initCellSingle1D(std::int64_t x, std::int64_t nx, std::int64_t cell, std::int64_t N,
                                                 T* dist, T* distBuffer, T* fields)
{
    Properties<T> state;
    InitialConditions::gaussian_acoustics1D(state, x, nx);
    T l[3];
    equilibriumSinglet(l, state);
    T feq[7];
    evalEquilibrium(l, state, feq);
LATTICE_UNROLL
    for (int i = 0; i < 7; ++i) {
        dist[address64(cell, i, N)] = feq[i];
        distBuffer[address64(cell, i, N)] = feq[i];
    }
    T f[7];
    loadCell1D(dist, cell, N, f);
    Properties<T> p;
    getCellProperties1D(f, p);
    writeFields1D(fields, cell, N, p);
}

// Single-population step of a cell: open edge columns, moments of f, the
// two-multiplier equilibrium, fields, and relaxation with the fixed factor
// 2 beta (the run's beta_relaxation) with periodic streaming into distBuffer.
template <class T>
__device__ __forceinline__ void stepCellSingle1D(std::int64_t x, std::int64_t nx, std::int64_t cell, std::int64_t N,
                                                 const T* dist, T* distBuffer, T* fields)
{
    T f[7];
    recnstruct_boundaries(dist, x, nx, N, f);
    Properties<T> p;
    getCellProperties1D(f, p);
    T l[3];
    equilibriumSinglet(l, p);
    T feq[7];
    evalEquilibrium(l, p, feq);
    writeFields1D(fields, cell, N, p);
    stream1D(f, feq, x, nx, N, distBuffer, beta_relaxation);
}

}  // namespace Pipeline1D
