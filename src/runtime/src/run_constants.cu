// Copy-to-symbol of the run constants; compiled by nvcc in the CUDA build so
// the symbols are those the kernels read.

#include "runtime/run_constants.h"

#include <stdexcept>
#include <string>

#include "config/Config.h"
#include "physics/model/constants/device_constants.h"
#include "platform/device.h"

namespace {

template <class Symbol, class Value>
void copyTo(const Symbol& symbol, const Value& value, const char* name)
{
    const cudaError_t status = cudaMemcpyToSymbol(symbol, &value, sizeof(Value));
    if (status != cudaSuccess) {
        throw std::runtime_error(std::string("Copying the run constant ") + name +
                                 " to the device failed: " + cudaGetErrorString(status));
    }
}

}  // namespace

void copyRunConstants(const Config& config)
{
    setRelaxationParameter(static_cast<double>(config.params.beta));  // with 1/beta and 2/beta
    copyTo(scale_of_bc, static_cast<double>(config.params.bc_scale), "scale_of_bc");
    copyTo(boundary_id_x, static_cast<unsigned int>(config.params.boundary_px_id), "boundary_id_x");
    copyTo(boundary_id_y, static_cast<unsigned int>(config.params.boundary_py_id), "boundary_id_y");
    copyTo(boundary_enable, static_cast<bool>(config.boundary_enable), "boundary_enable");
    copyTo(default_boundary, static_cast<bool>(config.default_boundary), "default_boundary");
    copyTo(nozzle_flow, static_cast<bool>(config.nozzle_flow), "nozzle_flow");
    copyTo(v_inf_x, static_cast<double>(config.v_inf_x), "v_inf_x");
    copyTo(T_MAX, static_cast<double>(config.T_MAX), "T_MAX");
}
