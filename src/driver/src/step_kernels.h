#pragma once
// The kernels the Controller launches.

#include "physics/kernels/initialization.h"
#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/kernels/pipeline1d.h"
#include "physics/kernels/population_array.h"
#include "physics/kernels/staging.h"
#include "physics/kernels/temperature_check.h"
