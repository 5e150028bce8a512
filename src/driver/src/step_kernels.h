#pragma once
// The kernels the Controller launches. The two production step kernels of the
// staged 2-D model come with the model-kernel library; a build without them
// gets a Controller whose 2-D steps refuse to run.

#include "physics/kernels/initialization.h"
#include "physics/kernels/pipeline1d.h"
#include "physics/kernels/staging.h"

#if __has_include("physics/kernels/model_constw_mb.h")
#  include "physics/kernels/model_constw_mb.h"
#  define DRIVER_HAS_CONSTW_KERNEL 1
#else
#  define DRIVER_HAS_CONSTW_KERNEL 0
#endif

#if __has_include("physics/kernels/model_dynamicw_mb.h")
#  include "physics/kernels/model_dynamicw_mb.h"
#  define DRIVER_HAS_DYNW_KERNEL 1
#else
#  define DRIVER_HAS_DYNW_KERNEL 0
#endif
