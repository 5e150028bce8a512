/*
 * Defines the four D1Q7 kernels, one thread per cell. Each kernel maps its thread to a cell with
 * threadCell1D and returns if that cell lies beyond the lattice. It then passes the dist,
 * distBuffer and fields planes, reinterpreted as T, to the cell routine that initialises or steps
 * that cell.
 */
#pragma once
// Definitions of the D1Q7 kernels; included only by their instantiation file.

#include <cstdint>

#include "physics/kernels/pipeline1d.h"
#include "physics/kernels/pipeline1d_cell.h"

namespace Pipeline1D {

// Column, cell index and plane size of the calling thread; false for a thread
// beyond the lattice.
struct ThreadCell1D {
    unsigned int x;
    std::int64_t cell;
    std::int64_t N;
};

// Tests y as well as x, so any extra rows of threads also leave. cell and N are set only when it
// returns true. With dims = (100, 1, 1), thread x = 5 gets cell 5 and N = 100.
__device__ __forceinline__ bool threadCell1D(dim3 dims, ThreadCell1D& t)
{
    t.x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (t.x >= dims.x || y >= dims.y) return false;
    t.N = static_cast<std::int64_t>(dims.x) * dims.y;
    t.cell = static_cast<std::int64_t>(dims.x) * y + t.x;
    return true;
}

template <class T, class TC, class T4, int Q, bool debug>
__global__ void init_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams params)
{
    // Rejects any Q other than 7 at compile time, because the cell routines work on fixed
    // seven-entry arrays.
    static_assert(Q == 7, "the one-dimensional kernels work on D1Q7");
    ThreadCell1D t;
    if (!threadCell1D(dims, t)) return;
    initCell1D<T>(t.x, t.cell, t.N, reinterpret_cast<T*>(vars->dist.data), reinterpret_cast<T*>(vars->distBuffer.data),
                  reinterpret_cast<T*>(vars->fields.data), params);
}

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams params)
{
    static_assert(Q == 7, "the one-dimensional kernels work on D1Q7");
    ThreadCell1D t;
    if (!threadCell1D(dims, t)) return;
    // dist goes in as const: the step only reads it and writes its streamed populations into
    // distBuffer.
    stepCell1D<T>(t.x, dims.x, t.cell, t.N, reinterpret_cast<const T*>(vars->dist.data),
                  reinterpret_cast<T*>(vars->distBuffer.data), reinterpret_cast<T*>(vars->fields.data), params);
}

template <class T, class TC, class T4, int Q, bool debug>
__global__ void init_kernel(dim3 dims, Variables<T4, T4>* vars)
{
    static_assert(Q == 7, "the one-dimensional kernels work on D1Q7");
    ThreadCell1D t;
    if (!threadCell1D(dims, t)) return;
    initCellSingle1D<T>(t.x, dims.x, t.cell, t.N, reinterpret_cast<T*>(vars->dist.data),
                        reinterpret_cast<T*>(vars->distBuffer.data), reinterpret_cast<T*>(vars->fields.data));
}

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel(dim3 dims, Variables<T4, T4>* vars)
{
    static_assert(Q == 7, "the one-dimensional kernels work on D1Q7");
    ThreadCell1D t;
    if (!threadCell1D(dims, t)) return;
    // No SolverParams here: the single-population step takes its factor from beta_relaxation and
    // chooses its edge source columns from the column count.
    stepCellSingle1D<T>(t.x, dims.x, t.cell, t.N, reinterpret_cast<const T*>(vars->dist.data),
                        reinterpret_cast<T*>(vars->distBuffer.data), reinterpret_cast<T*>(vars->fields.data));
}

}  // namespace Pipeline1D
