#pragma once
// platform::launch(kernel, grid, block, args...) is the launch of every kernel in
// the code base: the triple-chevron launch on the legacy default stream under
// nvcc, the CPU grid executor otherwise. Launch errors are reported through
// cudaGetLastError / cudaDeviceSynchronize, as for a CUDA launch.

#include <utility>

#if defined(SOLVER_BACKEND_CUDA)
#  if defined(__CUDACC__)
namespace platform {
template <typename... Params, typename... Args>
inline void launch(void (*kernel)(Params...), dim3 grid, dim3 block, Args&&... args)
{
    kernel<<<grid, block, 0, 0>>>(std::forward<Args>(args)...);
}
}  // namespace platform
#  endif
#else
#  include "platform/cpu/executor.h"
#endif
