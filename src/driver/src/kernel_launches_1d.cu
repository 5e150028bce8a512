#include "kernel_launches.h"
#include "physics/kernels/pipeline1d.h"
#include "platform/device.h"

void LatticeLaunches1D::init(const LaunchConfig& shape, dim3 dims, Record* record, const SolverParams& params)
{
    platform::launch(Pipeline1D::init_kernel_dual<double, double, double4, 7, false>, shape.block, shape.thread, dims,
                     record, params);
}

void LatticeLaunches1D::step(const LaunchConfig& shape, dim3 dims, Record* record, const SolverParams& params,
                             bool debug)
{
    if (debug) {
        platform::launch(Pipeline1D::main_kernel_dual<double, double, double4, 7, true>, shape.block, shape.thread,
                         dims, record, params);
    } else {
        platform::launch(Pipeline1D::main_kernel_dual<double, double, double4, 7, false>, shape.block, shape.thread,
                         dims, record, params);
    }
}
