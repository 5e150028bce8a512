/*
 * Each of the two kernels gives one thread per cell. It skips threads outside the lattice and
 * passes the cell to initStagedCell. The two differ only in that call: init_kernel_dual starts
 * from the constant-weight equilibrium, while init_kernel_dynw_mb uses the weights of each cell's
 * own temperature.
 */
#pragma once
// Definition of the staged initialisation kernel; included only by its
// instantiation files.

#include "physics/kernels/initialization.h"
#include "physics/kernels/initialization_cell.h"

namespace Pipeline2D {

template <class T, class TC, class T4, int Q, int K, bool debug>
__global__ void init_kernel_dual(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params)
{
    const unsigned x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned y = blockIdx.y * blockDim.y + threadIdx.y;
    // The guard lets the launch grid overhang the lattice.
    if (x >= dims.x || y >= dims.y) return;
    // The casts keep the value, since x and y are below the lattice dimensions here.
    initStagedCell<T, false>(sys, params, static_cast<int>(x), static_cast<int>(y), dims);
}

template <class T, class TC, class T4, int Q, int K, bool debug>
__global__ void init_kernel_dynw_mb(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params)
{
    const unsigned x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= dims.x || y >= dims.y) return;
    initStagedCell<T, true>(sys, params, static_cast<int>(x), static_cast<int>(y), dims);
}

}  // namespace Pipeline2D
