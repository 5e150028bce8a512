#pragma once
// platform::launch(kernel, grid, block, args...) is the launch of every kernel in
// the code base: the triple-chevron launch on the legacy default stream under
// nvcc, the CPU grid executor otherwise. Launch errors are reported through
// cudaGetLastError / cudaDeviceSynchronize, as for a CUDA launch.
//
// platform::launch_rows(kernel, grid, block, args...) launches a kernel whose
// threads are independent: no block barrier, no shared memory, no thread reads
// what another writes. Under nvcc it is the same launch; the CPU layer runs it
// as one parallel pass over the grid's rows of threads, each worker a band of
// whole rows in x order, which keeps memory access in lines (the streaming
// passes).

#include <utility>

#if defined(SOLVER_BACKEND_CUDA)
#  if defined(__CUDACC__)
namespace platform {
template <typename... Params, typename... Args>
inline void launch(void (*kernel)(Params...), dim3 grid, dim3 block, Args&&... args)
{
    kernel<<<grid, block, 0, 0>>>(std::forward<Args>(args)...);
}
template <typename... Params, typename... Args>
inline void launch_rows(void (*kernel)(Params...), dim3 grid, dim3 block, Args&&... args)
{
    kernel<<<grid, block, 0, 0>>>(std::forward<Args>(args)...);
}
}  // namespace platform
#  endif
#else
#  include "platform/cpu/executor.h"
#  include "platform/cpu/row_pass.h"
#endif
