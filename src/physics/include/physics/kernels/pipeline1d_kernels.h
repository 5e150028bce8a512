#pragma once
// Definitions of the D1Q7 kernels; included only by their instantiation file.

#include <cstdint>

#include "physics/kernels/pipeline1d.h"
#include "physics/kernels/pipeline1d_cell.h"

namespace Pipeline1D {

template <class T, class TC, class T4, int Q, bool debug>
__global__ void init_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams params)
{
    static_assert(Q == 7, "the one-dimensional kernels work on D1Q7");
    const unsigned int x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= dims.x || y >= dims.y) return;
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t cell = static_cast<std::int64_t>(dims.x) * y + x;
    initCell1D<T>(x, cell, N, reinterpret_cast<T*>(vars->dist.data), reinterpret_cast<T*>(vars->distBuffer.data),
                  reinterpret_cast<T*>(vars->fields.data), params);
}

template <class T, class TC, class T4, int Q, bool debug>
__global__ void main_kernel_dual(dim3 dims, Variables<T4, T4>* vars, SolverParams params)
{
    static_assert(Q == 7, "the one-dimensional kernels work on D1Q7");
    const unsigned int x = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= dims.x || y >= dims.y) return;
    const std::int64_t N = static_cast<std::int64_t>(dims.x) * dims.y;
    const std::int64_t cell = static_cast<std::int64_t>(dims.x) * y + x;
    stepCell1D<T>(x, dims.x, cell, N, reinterpret_cast<const T*>(vars->dist.data),
                  reinterpret_cast<T*>(vars->distBuffer.data), reinterpret_cast<T*>(vars->fields.data), params);
}

}  // namespace Pipeline1D
