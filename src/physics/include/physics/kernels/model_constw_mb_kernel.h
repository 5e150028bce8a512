/*
 * Defines the kernel that advances each cell of the constant-weight lattice by one step. Every
 * thread of a block first helps fill the shared tables of population and staging plane pointers,
 * using its thread index and the block's thread count. The block then synchronises, and each
 * thread inside the lattice passes its cell and the tables to constantWeightStep.
 */
#pragma once
// Definition of the constant-weight D2Q49 step kernel; included only by its
// instantiation files.

#include "physics/kernels/block_plane_tables.h"
#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_constw_mb_cell.h"

namespace Pipeline2D {

template <class T, class TC, class T4, int Q, int K, bool B>
__global__ void main_kernel_dual(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params)
{
    __shared__ T* f_dram[Q];
    __shared__ T* g_dram[Q];
    __shared__ T* f_dram_buffer[LAST_STAGED_VELOCITY];
    __shared__ T* g_dram_buffer[LAST_STAGED_VELOCITY];

    const unsigned x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned y = blockIdx.y * blockDim.y + threadIdx.y;
    const unsigned t = blockThreadIndex();
    const unsigned threads = blockThreadCount();
    fillPopulationTables<T>(sys, f_dram, g_dram, t, threads);
    fillStagingTables<T>(sys, f_dram_buffer, g_dram_buffer, t, threads);
    // This barrier comes before the out-of-lattice return, so every thread has made its fill calls
    // and reached it. No cell then reads a table entry before it is written.
    __syncthreads();
    if (x >= dims.x || y >= dims.y) return;

    const PlaneTables<T> tables{f_dram, g_dram, f_dram_buffer, g_dram_buffer};
    constantWeightStep<T, T4, Q, K, B>(tables, sys, params, static_cast<int>(x), static_cast<int>(y), dims);
}

}  // namespace Pipeline2D
