// Copy-to-symbol of the run constants; compiled by nvcc in the CUDA build so
// the symbols are those the kernels read.

#include "runtime/run_constants.h"

#include "config/Config.h"
#include "physics/model/constants/copy_run_constant.h"
#include "physics/model/constants/device_constants.h"
#include "platform/device.h"

void copyRunConstants(const Config& config)
{
    setRelaxationParameter(static_cast<double>(config.params.beta));  // with 1/beta and 2/beta
    copyRunConstant(scale_of_bc, static_cast<double>(config.params.bc_scale), "scale_of_bc");
    copyRunConstant(boundary_id_x, static_cast<unsigned int>(config.params.boundary_px_id), "boundary_id_x");
    copyRunConstant(boundary_id_y, static_cast<unsigned int>(config.params.boundary_py_id), "boundary_id_y");
    copyRunConstant(boundary_enable, static_cast<bool>(config.boundary_enable), "boundary_enable");
    copyRunConstant(default_boundary, static_cast<bool>(config.default_boundary), "default_boundary");
    copyRunConstant(nozzle_flow, static_cast<bool>(config.nozzle_flow), "nozzle_flow");
    copyRunConstant(v_inf_x, static_cast<double>(config.v_inf_x), "v_inf_x");
    copyRunConstant(T_MAX, static_cast<double>(config.T_MAX), "T_MAX");
}
