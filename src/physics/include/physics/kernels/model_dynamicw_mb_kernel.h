#pragma once
// Definition of the temperature-dependent D2Q49 step kernel; included only by
// its instantiation files.

#include "physics/kernels/block_plane_tables.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/kernels/model_dynamicw_mb_cell.h"

namespace Pipeline2D {

template <class T, class TC, class T4, int Q, int K, bool B>
__global__ void main_kernel_dynw_mb(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params)
{
    __shared__ T* f_dram[Q];
    __shared__ T* g_dram[Q];
    __shared__ T ws[4][WEIGHT_ROW_LENGTH];
    __shared__ T ws_inv[4][WEIGHT_ROW_LENGTH];

    const unsigned x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned y = blockIdx.y * blockDim.y + threadIdx.y;
    const unsigned t = blockThreadIndex();
    const unsigned threads = blockThreadCount();
    // The weight rows have one entry per thread; a larger block would overrun them.
    DEVICE_ASSERT(threads <= WEIGHT_ROW_LENGTH);
    fillPopulationTables<T>(sys, f_dram, g_dram, t, threads);
    __syncthreads();
    if (x >= dims.x || y >= dims.y) return;

    dynamicWeightStep<T, T4, Q, K, B>(f_dram, g_dram, ws, ws_inv, static_cast<int>(t), sys, params,
                                      static_cast<int>(x), static_cast<int>(y), dims);
}

}  // namespace Pipeline2D
