/*
 * Entry points of the population-array kernels: each thread takes one lattice cell from its 2-D
 * block and thread index and passes it to the cell functions. Threads past the lattice return at
 * once. Three kernels reject any Q but 49 at compile time; init_kernel uses its N as the velocity
 * count instead.
 */
#pragma once
// Definitions of the population-array kernels; included only by their
// instantiation files.

#include "physics/kernels/population_array.h"
#include "physics/kernels/population_array_cell.h"

namespace Pipeline2D {

// The coordinates are unsigned, so a grid that rounds up past dims simply drops the extra threads.
// They are cast to int only after this check.
#define POPULATION_ARRAY_CELL_OR_RETURN                        \
    const unsigned x = blockIdx.x * blockDim.x + threadIdx.x; \
    const unsigned y = blockIdx.y * blockDim.y + threadIdx.y; \
    if (x >= dims.x || y >= dims.y) return

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams* params)
{
    static_assert(Q == 49, "the population-array kernels work on D2Q49");
    POPULATION_ARRAY_CELL_OR_RETURN;
    populationArrayStep<T, T4, debug>(vars, params, static_cast<int>(x), static_cast<int>(y), dims);
}

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel(dim3 dims, Variables<T4, T4>* vars)
{
    static_assert(Q == 49, "the population-array kernels work on D2Q49");
    POPULATION_ARRAY_CELL_OR_RETURN;
    singlePopulationStep<T, T4>(vars, static_cast<int>(x), static_cast<int>(y), dims);
}

template <class T, class TC, class T4, int N, bool debug>
__global__ void init_kernel(dim3 dims, Variables<T4, T4>* vars)
{
    // There is no static_assert here, because N is meant to be 21 or 49 and selects how many
    // velocities singlePopulationInit fills.
    POPULATION_ARRAY_CELL_OR_RETURN;
    singlePopulationInit<T, T4, N>(vars, static_cast<int>(x), static_cast<int>(y), dims);
}

template <class T, class TC, class T4, int Q, bool debug>
__global__ void init_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams* params)
{
    static_assert(Q == 49, "the population-array kernels work on D2Q49");
    POPULATION_ARRAY_CELL_OR_RETURN;
    populationArrayInit<T, T4>(vars, params, static_cast<int>(x), static_cast<int>(y), dims);
}

#undef POPULATION_ARRAY_CELL_OR_RETURN

}  // namespace Pipeline2D
