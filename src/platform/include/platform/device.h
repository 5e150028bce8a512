#pragma once
// The one header that chooses the device platform: the CUDA runtime in the CUDA
// backend, our CPU device layer otherwise. Code of every subsystem includes this
// header instead of cuda_runtime.h.

#if defined(SOLVER_BACKEND_CUDA)
#  include <cuda_runtime.h>
#  include <cuda_fp16.h>
#else
#  include "platform/cpu/vector_types.h"
#  include "platform/cpu/runtime_api.h"
#  include "platform/cpu/device_builtins.h"
#  include "platform/cpu/half.h"
#endif

// A device function kept out of line (both backends; the CPU layer defines no
// __noinline__, which libstdc++ uses as an attribute name).
#define SOLVER_NOINLINE __attribute__((noinline))

#include "platform/launch.h"
#include "platform/device_assert.h"
